/*
 * Reads a script file or standard input as bytes and decodes it to UTF-16 by its byte-order mark:
 * UTF-8 with or without a mark, and UTF-16 in either byte order with one. ReadScriptFile does the
 * I/O and DecodeScriptText picks the decoder; every decoding failure goes through NotText as a
 * SourceFileError that names the file.
 */
#include "source_file.h"

#include <sys/stat.h>
#include <unicode/ustring.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace tresk {

namespace {

[[noreturn]] void NotText(std::string_view AName, std::string_view AWhy) {
  throw SourceFileError("'" + std::string(AName) +
                        "' is neither UTF-8 nor UTF-16 text with a byte-order mark (" +
                        std::string(AWhy) + ")");
}

qob::WideString DecodeUtf8(std::string_view ABytes, std::string_view AName) {
  // Empty input returns before ICU is called with a zero-sized buffer.
  if (ABytes.empty()) return {};
  std::u16string text(ABytes.size(), u'\0');  // UTF-16 never needs more units than UTF-8 bytes
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  // ICU writes at most text.size() units and reports the count in length, which then trims the
  // buffer.
  u_strFromUTF8(text.data(), static_cast<int32_t>(text.size()), &length, ABytes.data(),
                static_cast<int32_t>(ABytes.size()), &status);
  if (U_FAILURE(status)) NotText(AName, "invalid UTF-8");
  text.resize(static_cast<size_t>(length));
  return qob::WideString(text);
}

qob::WideString DecodeUtf16(std::string_view ABytes, bool ABigEndian, std::string_view AName) {
  // Two bytes make one unit, so an odd count cannot be UTF-16.
  if (ABytes.size() % 2 != 0) NotText(AName, "odd number of bytes in UTF-16 text");
  std::u16string text(ABytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    auto first = static_cast<unsigned char>(ABytes[2 * i]);
    auto second = static_cast<unsigned char>(ABytes[2 * i + 1]);
    // For example, the little-endian bytes 41 00 give the unit 0x0041.
    text[i] = static_cast<char16_t>(ABigEndian ? (first << 8) | second : (second << 8) | first);
  }
  // A lead followed by a trail skips both units. A lone trail, or a lead at the end or before a
  // non-trail, fails.
  for (size_t i = 0; i < text.size(); ++i) {
    if (!U16_IS_SURROGATE(text[i])) continue;
    if (U16_IS_SURROGATE_LEAD(text[i]) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1])) {
      ++i;
      continue;
    }
    NotText(AName, "unpaired surrogate in UTF-16 text");
  }
  return qob::WideString(text);
}

bool StartsWith(std::string_view AText, std::string_view APrefix) {
  return AText.substr(0, APrefix.size()) == APrefix;
}

}  // namespace

qob::WideString DecodeScriptText(std::string_view ABytes, std::string_view AName) {
  using namespace std::string_view_literals;
  // The mark is removed before decoding, so it never reaches the script text.
  if (StartsWith(ABytes, "\xEF\xBB\xBF"sv)) return DecodeUtf8(ABytes.substr(3), AName);
  // A UTF-32 byte-order mark begins like the UTF-16 one; refuse it rather
  // than read it as text full of NULs.
  if (StartsWith(ABytes, "\xFF\xFE\0\0"sv) || StartsWith(ABytes, "\0\0\xFE\xFF"sv))
    NotText(AName, "UTF-32 is not supported");
  if (StartsWith(ABytes, "\xFF\xFE"sv)) return DecodeUtf16(ABytes.substr(2), false, AName);
  if (StartsWith(ABytes, "\xFE\xFF"sv)) return DecodeUtf16(ABytes.substr(2), true, AName);
  // Without a mark, NUL bytes mean UTF-16 without one, or no text at all.
  if (ABytes.find('\0') != std::string_view::npos)
    NotText(AName, "NUL bytes without a byte-order mark");
  return DecodeUtf8(ABytes, AName);
}

qob::WideString ReadScriptFile(const std::string& APath) {
  if (APath == "-") {
    // The whole of standard input is read; end of input is normal and only bad() counts as a
    // failure.
    std::string bytes{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    if (std::cin.bad()) throw SourceFileError("cannot read standard input");
    return DecodeScriptText(bytes, "standard input");
  }
  struct stat info {};
  // stat comes first so that a missing file reports errno and a directory gets its own message
  // instead of a failed read.
  if (stat(APath.c_str(), &info) != 0)
    throw SourceFileError("cannot open '" + APath + "': " + std::strerror(errno));
  if (S_ISDIR(info.st_mode))
    throw SourceFileError("cannot read '" + APath + "': it is a directory");
  std::ifstream file(APath, std::ios::binary);
  if (!file) throw SourceFileError("cannot open '" + APath + "': " + std::strerror(errno));
  std::ostringstream bytes;
  // An empty file copies nothing and decodes to empty text.
  bytes << file.rdbuf();
  if (file.bad()) throw SourceFileError("cannot read '" + APath + "'");
  return DecodeScriptText(bytes.str(), APath);
}

}  // namespace tresk
