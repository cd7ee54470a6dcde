// Whether the tool's stderr is a terminal: only then does it show a progress line.
#pragma once

namespace cli {

bool StderrIsTerminal();

}  // namespace cli
