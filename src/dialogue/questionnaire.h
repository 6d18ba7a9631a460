#pragma once

#include "io/console.h"
#include "model/record.h"

/// Asks the 20 fields in order, with the section lines between the groups,
/// and stores each answer as typed.
void askAll(Console& c, DescriptionRecord& record);
