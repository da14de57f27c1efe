#pragma once

#include <string>

#include "console/console.h"
#include "front_end/front_end.h"

namespace vellora {

// What a finished run leaves for the program to do after the front end is given back.
struct SessionResult {
  int exit_status = 0;
  // The report for standard error (or the browser's log): empty after a normal end.
  std::string error_output;
  // The report was also written on the game's screen, and that screen shown.
  bool report_shown = false;
};

// Runs the game on `console` and ends it in whichever way it comes to: the report at the cursor,
// the closing steps (tones silenced, the end-of-run prompt when `prompt_allowed`, the front end
// given back) and the exit status. Everything the game can throw ends here.
SessionResult runSession(Console& console, FrontEnd& front_end, bool prompt_allowed);

}  // namespace vellora
