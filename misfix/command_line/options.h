// misfix's command line:
//
//   misfix [-l | --json | --fix FIXES] [-n N] [-d DICTIONARY] [-p LIST]...
//          [--no-personal] [--mode=MODE] FILE...
//   misfix -l [-d DICTIONARY] [-p LIST]... [--no-personal] < DOCUMENT
//   misfix --add WORD...
//   misfix -a [ISPELL OPTIONS]      (the ispell pipe that editors drive)
//   misfix --lsp [-d DICTIONARY] [-p LIST]... [--no-personal]
//
// read under the Linux tools' rules (tool/options.h), long options by their
// whole names only.
#pragma once

#include "misfix/engine/run_options.h"

namespace misfix {

// The options of the command line.  --help and --version are answered here;
// a bad command line ends the run with what is wrong with it and the usage
// (status 2).
Options read_options(int argc, char** argv);

}  // namespace misfix
