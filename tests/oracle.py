"""What a run of vivived must give: the transcript of its standard output,
the description file it writes, the fatal error report, and the texts of its
screen, built here from the program's fixed texts, independently of its
sources, for the suites to compare byte for byte."""

CRLF = b"\r\n"
SEPARATOR = b"=" * 68
LABELS = [
    b"Title                :",
    b"Author               :",
    b"Email Address        :",
    b"Misc. Author Info    :",
    b"Description          :",
    b"Additional Credits To:",
    b"(2nd line)           :",
    b"(3rd line)           :",
    b"Episode and Level #  :",
    b"Single Player        :",
    b"Coperative2-4Player  :",
    b"Deathmatch2-4Player  :",
    b"Difficulty Settings  :",
    b"New Sounds           :",
    b"New Graphics         :",
    b"Demos Replaced       :",
    b"Base                 :",
    b"Build Time           :",
    b"Editor(s) Used       :",
    b"Known Bugs           :",
]
CREDIT = b"VIVIVED 1.0 - level description file maker"
COPYRIGHT = b"Copyright (C) 2026 the VIVIVED authors"
BUILD_QUESTION = b"Allow building of additional levels? (Y/N)"
DISTRIBUTION_QUESTION = b"Allow Distribution? (Y/N)"
CONFIRMATION = b"Everything Correct? (Y/N)"
# On a screen: the prompt of the endings, and the function-key line of Ctrl+T.
KEY_PROMPT = "Press any key to return to system"
FUNCTION_KEY_LINE = "1       2       3       4       5       6       7       8       9       10"


# The questionnaire as the screen shows it and the file holds it, line by
# line: a text, or the number of a field, which stands for its label and its
# answer.
QUESTIONNAIRE = [
    SEPARATOR, 0, 1, 2, 3, b"",
    4, b"",
    5, 6, 7, b"",
    SEPARATOR, b"", b"* Play Information *", b"",
    *range(8, 16), b"",
    b"* Construction *", b"",
    *range(16, 20), b"",
]  # fmt: skip


def questionnaire_lines(answers):
    """The lines of the questionnaire with these answers, without line ends."""
    return [
        LABELS[item] + answers[item] if isinstance(item, int) else item for item in QUESTIONNAIRE
    ]


def build_paragraph(word):
    return [b"Authors " + word + b" use this level as a base to build aditional", b"levels."]


def distribution_paragraph(word):
    return [
        b"You " + word + b" distribute this WAD, provided you include this file, with",
        b"no modifications. You may distribute this file in any electronic",
        b"format (BBS, Diskette, CD, etc) as long as you include this file",
        b"intact.",
    ]


def permission_word(reply):
    return {b"y": b"May", b"Y": b"May", b"n": b"May Not", b"N": b"May Not"}.get(reply, reply)


def accepted(reply):
    return permission_word(reply)[:3] == b"May"


def expected_transcript(answers, build_replies, distribution_replies, confirmation):
    """Standard output of a run with both sides redirected: every printed
    line and every prompt with its finished line ends in CR LF."""
    out = []

    def line(text):
        out.append(text + CRLF)

    def ask(prompt, answer):
        out.append(prompt + answer + CRLF)

    for text in questionnaire_lines(answers):
        line(text)
    for reply in build_replies:
        line(BUILD_QUESTION)
        ask(b"", reply)
    line(b"*Copyright/Permisions*")
    line(b"")
    for text in build_paragraph(permission_word(build_replies[-1])):
        line(text)
    line(b"")
    for reply in distribution_replies:
        line(DISTRIBUTION_QUESTION)
        ask(b"", reply)
    line(b"")
    for text in distribution_paragraph(permission_word(distribution_replies[-1])):
        line(text)
    line(CONFIRMATION)
    ask(b"", confirmation)
    return b"".join(out)


def expected_file(answers, build_word, distribution_word):
    lines = questionnaire_lines(answers)
    lines += [b"* Copyright/Permisions *", b""] + build_paragraph(build_word)
    lines += [b""] + distribution_paragraph(distribution_word)
    lines += [b"", b"* Text File By *", b"", CREDIT, COPYRIGHT, b""]
    assert len(lines) == 47
    return b"".join(text + CRLF for text in lines)


def answers_input(answers, build_replies, distribution_replies, confirmation):
    lines = list(answers) + list(build_replies) + list(distribution_replies) + [confirmation]
    return b"".join(text + CRLF for text in lines)


def report(message, location):
    return (
        CRLF
        + message
        + b" in line No line number in module VIVIVED  at address "
        + location
        + CRLF
    )


EMPTY = [b""] * 20


def text(b):
    return b.decode("latin-1")


def screen_rows(transcript):
    """The screen rows a transcript of short lines leaves: its last 24 rows."""
    rows = [text(line) for line in transcript.split(CRLF)]
    return rows[-24:] + [""] * (24 - len(rows[-24:]))


# What the program asks a terminal when it takes it: its cursor shape
# (DECRQSS for DECSCUSR), then its device attributes.
SHAPE_REQUEST = b"\x1bP$q q\x1b\\\x1b[c"
