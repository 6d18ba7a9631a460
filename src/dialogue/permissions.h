#pragma once

#include <string>
#include <string_view>

#include "io/console.h"
#include "model/record.h"

/// A permission answer with y/Y made "May" and n/N made "May Not".
std::string normalisePermission(std::string_view answer);

/// A normalised answer is accepted when it begins with "May".
bool isAcceptedPermission(std::string_view word);

/// Asks both permission questions until each is accepted, and previews
/// the paragraphs they give.
void askPermissions(Console& c, DescriptionRecord& record);
