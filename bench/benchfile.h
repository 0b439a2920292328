/* What the reference programs share: the one file named on their command
 * line, opened for reading, and its reads, each failure ending the program
 * with the file's name and the reason. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

/* The file of `program FILE`, or the usage and status 2. */
static int open_argument(int argc, char **argv, const char *program) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE\n", program);
    exit(2);
  }
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) {
    perror(argv[1]);
    exit(1);
  }
  return fd;
}

/* The next bytes of the file, up to `size`; 0 at its end. */
static size_t read_block(int fd, unsigned char *to, size_t size, const char *name) {
  ssize_t got = read(fd, to, size);
  if (got < 0) {
    perror(name);
    exit(1);
  }
  return (size_t)got;
}
