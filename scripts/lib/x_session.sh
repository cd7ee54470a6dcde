# Sourced by every script that shows the program on a screen: a private X server on a free display with
# openbox on it, a scratch folder, and waits for readiness and for windows. Whatever is started here with
# spawn is ended on exit, also on failure, and dies with the script if the script itself is killed.
set -euo pipefail

scratch=$(mktemp -d)
started=()
# Commands run on exit once everything started is ended, before the scratch folder goes.
on_exit=()
x_session_exit() {
  local pid command i
  # Newest first: the program before its window manager, the window manager before the X server.
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do kill "${started[i]}" 2>/dev/null || true; done
  for pid in "${started[@]}"; do
    wait_for 5 eval '! kill -0 "$pid" 2>/dev/null' || kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  for command in "${on_exit[@]}"; do eval "$command" || true; done
  rm -rf "$scratch"
}
trap x_session_exit EXIT
trap 'exit 1' INT TERM

# Runs a command in the background, ended with the script; its pid in $last_pid.
spawn() {
  setpriv --pdeathsig KILL "$@" &
  last_pid=$!
  started+=("$last_pid")
}

# A process that was waited for is no longer ours: its pid may be reused, so it is never killed later.
forget() {
  local pid kept=()
  for pid in "${started[@]}"; do [[ $pid == "$1" ]] || kept+=("$pid"); done
  started=("${kept[@]}")
}

# Polls a condition every 20 ms until it holds or the limit in seconds passes.
wait_for() {
  local limit=$1
  shift
  local deadline=$((SECONDS + limit))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.02
  done
}

# Starts Xvfb on a display it finds free itself (it writes the number to the descriptor it is given) and
# openbox on it, and returns once the window manager answers. DISPLAY is exported; what the two print goes
# to x.log in the scratch folder. X_SCREEN gives the screen's size and depth (default 1024x768x24).
start_x() {
  local display_fd number
  exec {display_fd}<> <(:)
  spawn Xvfb -displayfd "$display_fd" -screen 0 "${X_SCREEN:-1024x768x24}" -nolisten tcp >>"$scratch/x.log" 2>&1
  read -r -t 20 -u "$display_fd" number || { echo "Xvfb did not start" >&2; return 1; }
  exec {display_fd}>&-
  export DISPLAY=:$number
  spawn openbox --sm-disable >>"$scratch/x.log" 2>&1
  wait_for 20 eval 'wmctrl -m >/dev/null 2>&1' || { echo "openbox did not start" >&2; return 1; }
}

# Waits up to 20 s for a visible window with exactly that title and prints its id. Options before the
# title narrow the search (await_window --pid "$program" MainForm).
await_window() {
  local title=${*: -1} id
  # --all: every condition must hold (xdotool's default is any one of them).
  id=$(timeout 20 xdotool search --sync --all --onlyvisible "${@:1:$#-1}" --name "^$title\$" 2>/dev/null | head -n 1) || true
  [[ -n $id ]] || { echo "the window \"$title\" did not appear" >&2; return 1; }
  echo "$id"
}

# Writes a picture of the window with its frame once two captures in a row are the same to the pixel: it
# has painted, and nothing in it moves any more.
capture_still() {
  local window=$1 picture=$2 previous=$scratch/still-previous.ppm current=$scratch/still-current.ppm
  import -window "$window" -frame "ppm:$previous"
  for _ in $(seq 100); do
    sleep 0.05
    import -window "$window" -frame "ppm:$current"
    if cmp -s "$previous" "$current"; then
      convert "ppm:$current" "$picture"
      return 0
    fi
    mv "$current" "$previous"
  done
  echo "the window $window did not settle" >&2
  return 1
}
