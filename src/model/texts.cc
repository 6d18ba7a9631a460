/*
 * Finds an error's message by scanning kErrorMessages.
 */
#include "model/texts.h"

std::string_view errorMessage(int errorNumber) {
  for (const ErrorMessage& row : kErrorMessages) {
    if (row.number == errorNumber) return row.message;
  }
  // Recurses only once, because the table has a kDeviceIoError row.
  return errorMessage(kDeviceIoError);
}
