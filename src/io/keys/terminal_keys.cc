#include "io/keys/terminal_keys.h"

namespace {

constexpr uint8_t kBackspaceByte = 8;
constexpr uint8_t kTabByte = 9;
constexpr uint8_t kEnterByte = 13;

/// Bits of (m - 1) in xterm's modifier parameter.
constexpr int kShiftBit = 1;
constexpr int kAltBit = 2;
constexpr int kCtrlBit = 4;

/// xterm's modifyOtherKeys form CSI 27;m;k~ is key k with modifier m.
constexpr int kModifyOtherKeys = 27;

/// One key of the terminals' sequences: the PC key it is, with the
/// modifiers its form implies, or the character it types (`byte`, not 0).
/// Letter keys have number 1 (the first parameter of CSI 1;mX); '~' and 'u'
/// keys are told apart by their number ('u' numbers are character codes,
/// kitty's CSI k;mu and xterm's CSI 27;m;k~).
struct SequenceKey {
  Intro intro;
  char final;
  int number;
  PcKey key;
  Modifiers implied = kNoModifiers;
  char byte = 0;
};

using enum PcKey;

constexpr SequenceKey kSequenceKeys[] = {
    // Cursor keys, normal and application mode (xterm, VTE, kitty, tmux, screen).
    {Intro::kCsi, 'A', 1, kUp},
    {Intro::kCsi, 'B', 1, kDown},
    {Intro::kCsi, 'C', 1, kRight},
    {Intro::kCsi, 'D', 1, kLeft},
    {Intro::kCsi, 'E', 1, kKeypad5},
    {Intro::kCsi, 'H', 1, kHome},
    {Intro::kCsi, 'F', 1, kEnd},
    {Intro::kSs3, 'A', 1, kUp},
    {Intro::kSs3, 'B', 1, kDown},
    {Intro::kSs3, 'C', 1, kRight},
    {Intro::kSs3, 'D', 1, kLeft},
    {Intro::kSs3, 'E', 1, kKeypad5},
    {Intro::kSs3, 'H', 1, kHome},
    {Intro::kSs3, 'F', 1, kEnd},
    // rxvt: SS3 a-d are Ctrl+arrows, CSI a-d Shift+arrows.
    {Intro::kSs3, 'a', 1, kUp, kCtrlHeld},
    {Intro::kSs3, 'b', 1, kDown, kCtrlHeld},
    {Intro::kSs3, 'c', 1, kRight, kCtrlHeld},
    {Intro::kSs3, 'd', 1, kLeft, kCtrlHeld},
    {Intro::kCsi, 'a', 1, kUp, kShiftHeld},
    {Intro::kCsi, 'b', 1, kDown, kShiftHeld},
    {Intro::kCsi, 'c', 1, kRight, kShiftHeld},
    {Intro::kCsi, 'd', 1, kLeft, kShiftHeld},
    // Shift+Tab.
    {Intro::kCsi, 'Z', 1, kTab, kShiftHeld},
    // The keypad in keypad transmit mode: Enter, the operators, and the keys
    // 0 to 9 and '.' as the editing keys they are on a PC keypad with Num
    // Lock off (with it on, terminals send the digits themselves).
    {Intro::kSs3, 'M', 1, kEnter},
    {Intro::kSs3, 'I', 1, kTab},
    {Intro::kSs3, 'j', 1, kEnter, kNoModifiers, '*'},
    {Intro::kSs3, 'k', 1, kEnter, kNoModifiers, '+'},
    {Intro::kSs3, 'l', 1, kEnter, kNoModifiers, ','},
    {Intro::kSs3, 'm', 1, kEnter, kNoModifiers, '-'},
    {Intro::kSs3, 'o', 1, kEnter, kNoModifiers, '/'},
    {Intro::kSs3, 'X', 1, kEnter, kNoModifiers, '='},
    {Intro::kSs3, 'n', 1, kDelete},    // .
    {Intro::kSs3, 'p', 1, kInsert},    // 0
    {Intro::kSs3, 'q', 1, kEnd},       // 1
    {Intro::kSs3, 'r', 1, kDown},      // 2
    {Intro::kSs3, 's', 1, kPageDown},  // 3
    {Intro::kSs3, 't', 1, kLeft},      // 4
    {Intro::kSs3, 'u', 1, kKeypad5},   // 5
    {Intro::kSs3, 'v', 1, kRight},     // 6
    {Intro::kSs3, 'w', 1, kHome},      // 7
    {Intro::kSs3, 'x', 1, kUp},        // 8
    {Intro::kSs3, 'y', 1, kPageUp},    // 9
    // Editing keys, VT220 style (rxvt's ^ $ @ forms are looked up as '~').
    {Intro::kCsi, '~', 1, kHome},
    {Intro::kCsi, '~', 2, kInsert},
    {Intro::kCsi, '~', 3, kDelete},
    {Intro::kCsi, '~', 4, kEnd},
    {Intro::kCsi, '~', 5, kPageUp},
    {Intro::kCsi, '~', 6, kPageDown},
    {Intro::kCsi, '~', 7, kHome},
    {Intro::kCsi, '~', 8, kEnd},
    // F1 to F4 as SS3 (xterm) and CSI (xterm with modifiers).
    {Intro::kSs3, 'P', 1, kFunctionKey},
    {Intro::kSs3, 'Q', 1, kFunctionKey},
    {Intro::kSs3, 'R', 1, kFunctionKey},
    {Intro::kSs3, 'S', 1, kFunctionKey},
    {Intro::kCsi, 'P', 1, kFunctionKey},
    {Intro::kCsi, 'Q', 1, kFunctionKey},
    {Intro::kCsi, 'R', 1, kFunctionKey},
    {Intro::kCsi, 'S', 1, kFunctionKey},
    // F1 to F12, and the shifted F keys of rxvt and the Linux console.
    {Intro::kCsi, '~', 11, kFunctionKey},
    {Intro::kCsi, '~', 12, kFunctionKey},
    {Intro::kCsi, '~', 13, kFunctionKey},
    {Intro::kCsi, '~', 14, kFunctionKey},
    {Intro::kCsi, '~', 15, kFunctionKey},
    {Intro::kCsi, '~', 17, kFunctionKey},
    {Intro::kCsi, '~', 18, kFunctionKey},
    {Intro::kCsi, '~', 19, kFunctionKey},
    {Intro::kCsi, '~', 20, kFunctionKey},
    {Intro::kCsi, '~', 21, kFunctionKey},
    {Intro::kCsi, '~', 23, kFunctionKey},
    {Intro::kCsi, '~', 24, kFunctionKey},
    {Intro::kCsi, '~', 25, kFunctionKey},
    {Intro::kCsi, '~', 26, kFunctionKey},
    {Intro::kCsi, '~', 28, kFunctionKey},
    {Intro::kCsi, '~', 29, kFunctionKey},
    {Intro::kCsi, '~', 31, kFunctionKey},
    {Intro::kCsi, '~', 32, kFunctionKey},
    {Intro::kCsi, '~', 33, kFunctionKey},
    {Intro::kCsi, '~', 34, kFunctionKey},
    // Linux console F1 to F5.
    {Intro::kLinux, 'A', 1, kFunctionKey},
    {Intro::kLinux, 'B', 1, kFunctionKey},
    {Intro::kLinux, 'C', 1, kFunctionKey},
    {Intro::kLinux, 'D', 1, kFunctionKey},
    {Intro::kLinux, 'E', 1, kFunctionKey},
    // Keys by character code (kitty CSI k;mu, xterm CSI 27;m;k~).
    {Intro::kCsi, 'u', kBackspaceByte, kBackspace},
    {Intro::kCsi, 'u', 127, kBackspace},
    {Intro::kCsi, 'u', kTabByte, kTab},
    {Intro::kCsi, 'u', kEnterByte, kEnter},
    {Intro::kCsi, 'u', kEsc, kEscape},
};

/// CSI finals whose first parameter is the key number. rxvt marks modifiers
/// with the final instead of a parameter: ^ Ctrl, $ Shift, @ Ctrl+Shift.
struct NumberedFinal {
  char final;
  char lookUpAs;
  Modifiers implied;
};

constexpr NumberedFinal kNumberedFinals[] = {
    {'~', '~', kNoModifiers},           {'^', '~', kCtrlHeld},    {'$', '~', kShiftHeld},
    {'@', '~', kCtrlHeld | kShiftHeld}, {'u', 'u', kNoModifiers},
};

/// The modifiers of xterm's parameter m (1 + bits): Meta and the others
/// beyond Ctrl are not the PC's and are left out.
Modifiers modifiersOf(int m) {
  if (m <= 1) return kNoModifiers;
  const int bits = m - 1;
  return static_cast<Modifiers>(((bits & kShiftBit) ? kShiftHeld : 0) |
                                ((bits & kAltBit) ? kAltHeld : 0) |
                                ((bits & kCtrlBit) ? kCtrlHeld : 0));
}

}  // namespace

std::optional<Key> keyOfSequence(const Sequence& s, Modifiers held) {
  std::optional<Parameters> p = parseParameters(s.parameters);
  if (!s.intermediates.empty() || !p) return std::nullopt;
  const NumberedFinal* numbered = nullptr;
  if (s.intro == Intro::kCsi) {
    for (const NumberedFinal& n : kNumberedFinals) {
      if (n.final == s.final) numbered = &n;
    }
  }
  char final = s.final;
  int number = 1;
  int modifier = 1;
  if (numbered) {
    // CSI n;m~ (and rxvt's CSI n^ ...): the number is required.
    if (p->count == 0 || p->values[0] < 0) return std::nullopt;
    final = numbered->lookUpAs;
    held |= numbered->implied;
    number = p->values[0];
    modifier = p->values[1];
    if (p->count == 3) {
      if (final != '~' || number != kModifyOtherKeys || p->values[2] < 0) return std::nullopt;
      final = 'u';
      number = p->values[2];
    }
  } else if (p->count > 2) {
    return std::nullopt;
  } else if (p->count == 2) {
    // CSI 1;mX; the first parameter may be left empty.
    number = p->values[0] < 0 ? 1 : p->values[0];
    modifier = p->values[1];
  } else if (p->count == 1) {
    // Old forms put the modifier alone: ESC O 5 P, ESC [ 5 D.
    modifier = p->values[0];
  }
  held |= modifiersOf(modifier);
  for (const SequenceKey& k : kSequenceKeys) {
    if (k.intro == s.intro && k.final == final && k.number == number) {
      if (k.byte != 0) {
        if (held & kAltHeld) return kAltCharacter;
        return Key{KeyCode::kChar, static_cast<uint8_t>(k.byte)};
      }
      return pcKeyEffect(k.key, held | k.implied);
    }
  }
  return std::nullopt;
}

std::optional<Key> keyOfByte(uint8_t byte, uint8_t erase, Modifiers held) {
  if (byte == kBackspaceByte || (erase != 0 && byte == erase)) {
    return pcKeyEffect(PcKey::kBackspace, held);
  }
  if (held == kNoModifiers) return keyForByte(byte);
  if (byte == kTabByte) return pcKeyEffect(PcKey::kTab, held);
  if (byte == kEnterByte) return pcKeyEffect(PcKey::kEnter, held);
  if (byte == kEsc) return pcKeyEffect(PcKey::kEscape, held);
  if (isControl(byte)) return std::nullopt;
  return kAltCharacter;
}
