#pragma once

#include <cstdint>
#include <optional>

#include "io/keys/key.h"
#include "io/keys/pc_keys.h"
#include "io/keys/sequence.h"

/// The key a terminal's whole escape sequence stands for, with the modifiers
/// of its parameter and `held` besides (Alt, when an Esc came before it);
/// nullopt when it is none of the table's, an unknown key.
std::optional<Key> keyOfSequence(const Sequence& sequence, Modifiers held = kNoModifiers);

/// The key of a single byte a terminal sends: its erase character and byte 8
/// are Backspace; with `held` (Alt, when an Esc came before it in the same
/// read) Backspace, Tab and Enter are those PC keys with Alt, and a
/// printable character is Alt with it. nullopt for a control byte that is
/// no such key with Alt held: the Esc before it was the Esc key.
std::optional<Key> keyOfByte(uint8_t byte, uint8_t erase, Modifiers held = kNoModifiers);
