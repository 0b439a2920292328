#include "common/textfile.h"
using namespace telvarn;
int main(int argc, char** argv, char** envp) {
  start_program(argc, argv, envp);
  write_line(std_out(), "READING  ");
  check();
  halt();
}
