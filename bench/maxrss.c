/* Runs a command and writes its peak resident set size in KiB, as wait4
 * reports it, to a file. bench/run takes its peak memory figures with it.
 *
 * Why not Python's getrusage: a child keeps the peak of the memory it was
 * forked with across exec, so every child of the Python interpreter would
 * report at least the interpreter's own resident set (about 16 MiB), hiding
 * figures of a few hundred KiB. Forked from this small process, the child
 * starts with almost nothing of its own.
 *
 * Usage: maxrss OUTFILE COMMAND [ARG...]; exits with the command's status.
 */
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: maxrss OUTFILE COMMAND [ARG...]\n");
    return 2;
  }
  pid_t pid = fork();
  if (pid < 0) {
    perror("fork");
    return 2;
  }
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    perror(argv[2]);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) < 0) {
    perror("wait4");
    return 2;
  }
  FILE *out = fopen(argv[1], "w");
  if (!out || fprintf(out, "%ld\n", usage.ru_maxrss) < 0 || fclose(out) != 0) {
    perror(argv[1]);
    return 2;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}
