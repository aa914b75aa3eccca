// The numbered messages: the records of the dictionary's ERRMSG table (core/program/
// error_messages.h) that the runtime shows by number, whether as a warning, a fatal error
// (core/program/run_errors.h), a question or a text. This is the one place a message number is
// written: every report of a number names it from here, in whatever subsystem it is raised.
//
// One name for each number, and one number for each name. A name says what the text is
// about, not which routine shows it, since one text serves a warning in one place and a fatal
// error in another (kErrNoMemory). A new numbered report uses the name of its text, or adds
// one line here in number order; tests/core/source_conventions_test.cpp fails on a number
// given two names, a kErr name (or a file's own alias of one) defined anywhere else, or a
// report whose number is written anywhere else.
//
// Invariant: the numbers are the keys of ERRMSG records that users' dictionaries carry, so
// none ever moves.
#pragma once

namespace qel {

enum RunErrorNumber : int {
    kErrRecordZero = 0,  // TIME on a field that is no time; ERR for a value that is no number
    kErrNoMemory = 9,
    kErrFieldNotDefined = 19,
    kErrSaveFieldTooShort = 22,
    kErrCounterType = 24,
    kErrNotRField = 25,
    kErrNotAlpha = 26,
    kErrNotRunTimeField = 27,
    kErrNotReference = 28,
    kErrNoFieldPointer = 30,
    kErrElementRange = 31,
    kErrNameTooLong = 32,
    kErrBadReportFormat = 39,
    kErrInvalidEntry = 40,
    kErrNoControl = 41,
    kErrTextFile = 42,
    kErrNoSpareFields = 43,
    kErrBadType = 44,
    kErrBadLength = 45,
    kErrBadDecimals = 46,
    kErrNoFileLocation = 48,
    kErrOpenFailed = 51,
    kErrRelationsFull = 53,
    kErrNoFile = 58,
    kErrTextDelete = 59,
    kErrBadSlot = 60,
    kErrNoFileHandle = 62,
    kErrNoCount = 65,
    kErrBadRedefType = 66,
    kErrEmptyNoAdd = 69,
    kErrBtrieveStatus = 82,
    kErrJanuary = 93,  // the month names, January to December at 104
    kErrBadDate = 105,
    kErrSaveQuestion = 106,
    kErrDeleteQuestion = 107,
    kErrCreateQuestion = 108,
    kErrOverwriteQuestion = 109,
    kErrNoSuchField = 114,
    kErrRoundNotReal = 116,
    kErrNotArray = 119,
    kErrPointer = 121,
    kErrPrintFileNotCreated = 123,
    kErrNotATextFile = 125,
    kErrPositionUnreachable = 126,
    kErrNoFreeSlot = 128,
    kErrNoControlFile = 129,
    kErrCreateFailed = 135,
    kErrNotDate = 138,
    kErrUnknownFormat = 143,
    kErrShortWrite = 145,
    kErrTooWide = 146,
    kErrTrapSave = 155,
    kErrSearchTypes = 156,
    kErrSearchNotArray = 157,
    kErrNoChoices = 261,
    kErrNoRecordLength = 263,
    kErrLockIgnored = 265,
    kErrLockRetryQuestion = 266,
    kErrArraysFull = 267,
    kErrNoCurrentRecord = 272,
    kErrBadPosition = 276,
    kErrNoArea = 400,
    kErrAreaRange = 401,
    kErrNoCurrentLine = 403,
    kErrBadTextMode = 404,
    kErrDictionaryFolder = 406,
    kErrNotCreated = 407,
    kErrRefusedFormat = 408,
    kErrImportTooWide = 409,
    kErrNotOpened = 410,
    kErrParameterList = 412,
    kErrTooManyColumns = 414,
    kErrValueMissing = 415,  // a list column without a value; LOC's text to search
    kErrNoColumns = 416,
    kErrLineTooWide = 417,
    kErrLostRecord = 418,
    kErrArrayTooShort = 419,
    kErrUnknownColorName = 420,
    kErrNoSuchWindow = 421,
    kErrFileListingNotOpen = 422,
    kErrFieldDoesNotFit = 423,
    kErrBadArea = 424,
    kErrCodeListTooLong = 425,
    kErrTooManyChoices = 426,
};

}  // namespace qel
