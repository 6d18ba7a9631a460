/* Runs a command and writes what it cost as a whole process to a file, one
 * line: its peak resident set size in KiB and its CPU time (user and
 * system) in microseconds, as wait4 reports them, and its wall time in
 * microseconds, from just before the fork to the return of wait4.
 * bench/run takes its peak memory and time figures with it.
 *
 * Why not Python's getrusage and clock: a child keeps the peak of the
 * memory it was forked with across exec, so every child of the Python
 * interpreter would report at least the interpreter's own resident set
 * (about 16 MiB), hiding figures of a few hundred KiB; and forking the
 * interpreter takes longer than a whole scripted run. Forked from this
 * small process, the child starts with almost nothing of its own.
 *
 * Usage: usage OUTFILE COMMAND [ARG...]; exits with the command's status.
 */
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long microseconds(struct timeval t) { return t.tv_sec * 1000000LL + t.tv_usec; }

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: usage OUTFILE COMMAND [ARG...]\n");
    return 2;
  }
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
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
  clock_gettime(CLOCK_MONOTONIC, &end);
  long long wall = (end.tv_sec - start.tv_sec) * 1000000LL + (end.tv_nsec - start.tv_nsec) / 1000;
  long long cpu = microseconds(usage.ru_utime) + microseconds(usage.ru_stime);
  FILE *out = fopen(argv[1], "w");
  if (!out || fprintf(out, "%ld %lld %lld\n", usage.ru_maxrss, cpu, wall) < 0 || fclose(out) != 0) {
    perror(argv[1]);
    return 2;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}
