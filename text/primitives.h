// Small operations on Text, Bytes and TextArray. Positions are 1-based byte
// positions; a search that finds nothing gives -1. Searching and rewriting walk
// the text character by character (a byte >= 0x80 and the byte after it are one
// character), so a match never begins on the second byte of a GBK character.
// The only spaces are the ASCII space and the ideographic space A1 A1.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>

#include "text/types.h"

int TextLength(const Text& text);
Text TextLeft(const Text& text, int n);
Text TextRight(const Text& text, int n);
// "" for start < 1, start beyond the end, or n <= 0.
Text TextMid(const Text& text, int start, int n);
// start omitted or < 1 means 1.
int TextFind(const Text& text, const Text& needle, std::optional<int> start = std::nullopt,
             bool ignoreCase = false);
// start given: only the first start-1 bytes are searched.
int TextFindReverse(const Text& text, const Text& needle, std::optional<int> start = std::nullopt,
                    bool ignoreCase = false);
// replacement omitted means ""; count omitted means every occurrence.
Text TextReplace(const Text& text, const Text& find, const Text& replacement = "",
                 std::optional<int> start = std::nullopt, std::optional<int> count = std::nullopt,
                 bool caseSensitive = false);
TextArray TextSplit(const Text& text, const Text& delimiter = ",",
                    std::optional<int> maxCount = std::nullopt);
Text TextTrim(const Text& text);
Text TextRemoveSpaces(const Text& text);
Text TextToLower(const Text& text);
Text TextToUpper(const Text& text);
// The byte at pos as a signed 8-bit value; 0 outside the text.
int CharCode(const Text& text, int pos = 1);
Text CharFromCode(int code);
int TextToInt(const Text& text);

Bytes TextToBytes(const Text& text);
// The bytes up to the first zero byte.
Text BytesToText(const Bytes& bytes);
Text BytesReadText(const Bytes& bytes);
int BytesLength(const Bytes& bytes);
Bytes BytesLeft(const Bytes& bytes, int n);
// Unlike TextMid, a start below 1 counts as 1.
Bytes BytesMid(const Bytes& bytes, int start, int n);
Bytes BlankBytes(int n);
Text BlankText(int n);
Bytes PointerToBytes(const void* address, int n);

int BitAnd(std::initializer_list<int> values);
int BitOr(std::initializer_list<int> values);
// Arithmetic shift by n mod 32.
int ShiftRight(int value, int n);

// Handles the window events already waiting, then returns. A no-op until the
// program installs its event loop's hook.
void ProcessEvents();
void SetProcessEventsHook(std::function<void()> hook);

Text TextConcat(std::initializer_list<Text> parts);
Bytes BytesConcat(std::initializer_list<Bytes> parts);
// -1, 0 or 1, comparing unsigned bytes; a prefix is the smaller.
int TextCompare(const Text& a, const Text& b);
int BytesCompare(const unsigned char* a, const unsigned char* b, int n);
void TextArrayAppend(TextArray& array, const Text& text);
int ArrayCount(const TextArray& array);
