// misfix's command line, read under the Linux tools' rules (tool/options.h),
// long options by their whole names only.  Its usage is written once, in
// options.cpp, and shown by --help and every usage error; misfix(1)'s
// SYNOPSIS and the README show the same lines, and tests hold them alike.
#pragma once

#include "misfix/engine/run_options.h"

namespace misfix {

// The options of the command line.  --help and --version are answered here;
// a bad command line ends the run with what is wrong with it and the usage
// (status 2).
Options read_options(int argc, char** argv);

}  // namespace misfix
