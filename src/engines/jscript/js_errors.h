// JavaScript errors as the engine reports them: a description and a place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ole/com.h"

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace qob::jscript {

struct TJSErrorPlace {
  WideString Description;
  uint64_t SourceContext = 0;
  uint32_t Line = 0;  // 0-based in its document
  // 0-based, in UTF-16 code units. Known for syntax errors only: where the
  // token the parser stood at starts (the one Duktape's own line is of; for
  // an unexpected token that can be the token after it). Duktape's byte
  // code maps to lines alone, so run-time errors report 0.
  int32_t CharPos = 0;
};

// The file name under which a chunk of code is compiled: its source context
// and first line, which errors inside it report.
std::string ChunkFileName(uint64_t ASourceContext, uint32_t AStartingLine);

// The error value at AIndex: its text ("TypeError: ..."; a message from the
// host as the host wrote it; the abort message when the heap is aborting)
// and where it was raised. ACompiledText: the CESU-8 text being compiled
// when the error is its syntax error, which gives the error's column.
TJSErrorPlace ReadError(duk_context* ACtx, int AIndex, std::string_view ACompiledText = {});

// Gives the error at AIndex the place of the innermost JavaScript caller:
// errors made in native functions (host calls) have none of their own.
void PlaceAtCaller(duk_context* ACtx, int AIndex);

// Exception information for a JavaScript error.
EXCEPINFO ErrorExcepInfo(const TJSErrorPlace& APlace);

}  // namespace qob::jscript
