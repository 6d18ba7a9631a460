#pragma once

/// The error number that ends the run when opening or creating the output
/// file fails with errno `err`.
int openErrorNumber(int err);

/// The error number for a failure of errno `err` while the file is written,
/// cut, moved in or closed.
int writeErrorNumber(int err);
