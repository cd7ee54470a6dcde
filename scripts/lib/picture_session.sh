# Sourced, from the project root, by the scripts that make the README's pictures: builds the program (the
# run preset), then opens the X session and reads the window's points.
scripts/install-deps.sh test
cmake --preset run >/dev/null
cmake --build --preset run >/dev/null
source scripts/lib/x_session.sh
source scripts/lib/window_points.sh
