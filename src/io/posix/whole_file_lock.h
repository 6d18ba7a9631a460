#pragma once

/// The output file's two kinds of lock, in their order, over the system's
/// steps: a record lock of fcntl over the whole file, then flock's lock of
/// the open file. Where the two kinds do not see each other (Linux), both
/// are needed to keep out a process that takes only one. Where flock is made
/// of record locks (NFS and SMB mounts, the BSDs), the first is another
/// owner's lock to the second and refuses it: the record lock is let go, and
/// flock's, which then meets the record locks of others too, keeps out both
/// kinds alone. Where flock is still refused, another process holds the
/// file. Each step takes its lock without waiting and says whether it has
/// it.
///
/// Steps: lockRecords(), lockOpenFile(), heldByAnother() (whether the last
/// refusal was another lock's), unlockRecords().
template <typename Steps>
bool lockWholeFile(Steps& steps) {
  if (!steps.lockRecords()) return false;
  if (steps.lockOpenFile()) return true;
  if (!steps.heldByAnother()) return false;
  steps.unlockRecords();
  return steps.lockOpenFile();
}
