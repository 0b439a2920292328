#include "common/textfile.h"
using namespace telvarn;
int main(int argc, char** argv) {
  start_program(argc, argv);
  write_line(std_out(), "READING  ");
  check();
  halt();
}
