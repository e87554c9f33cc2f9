// The token sets of the VB-like grammar.
#pragma once

#include "vb/vb_tokens.h"

namespace qob {

// These are the tokens that may open a statement. Every one of them is a keyword except
// ptIdentifier.
inline constexpr TQOBVbTokenSet kVbStatementStarts{
    TQOBVbToken::ptIdentifier, TQOBVbToken::ptDim,    TQOBVbToken::ptSet,  TQOBVbToken::ptRedim,
    TQOBVbToken::ptFor,        TQOBVbToken::ptIf,     TQOBVbToken::ptDo,   TQOBVbToken::ptErase,
    TQOBVbToken::ptCall,       TQOBVbToken::prSelect, TQOBVbToken::ptExit, TQOBVbToken::ptTry,
    TQOBVbToken::ptThrow,      TQOBVbToken::ptReturn};
// ParseProgram keeps reading globals while the token is in this set. Function and Sub lead to a
// procedure declaration.
inline constexpr TQOBVbTokenSet kVbGlobalStarts =
    kVbStatementStarts + TQOBVbTokenSet{TQOBVbToken::ptFunction, TQOBVbToken::ptSub};
// Check uses this set in ParsePrimary (without TypeOf), in ParseArguments and for the parameters
// of ParseProcDecl.
inline constexpr TQOBVbTokenSet kVbExpressionStarts{
    TQOBVbToken::ptIdentifier, TQOBVbToken::ptCString, TQOBVbToken::ptCInteger,
    TQOBVbToken::ptCFloat,     TQOBVbToken::ptCDate,   TQOBVbToken::ptNot,
    TQOBVbToken::ptTypeOf,     TQOBVbToken::ptPlus,    TQOBVbToken::ptMinus,
    TQOBVbToken::ptOpenRound,  TQOBVbToken::ptTrue,    TQOBVbToken::ptFalse,
    TQOBVbToken::ptNothing,    TQOBVbToken::ptEmpty,   TQOBVbToken::ptNull,
    TQOBVbToken::ptNew};
// An argument of a call may begin with any expression start or with a comma.
inline constexpr TQOBVbTokenSet kVbCallArgumentStarts =
    kVbExpressionStarts + TQOBVbTokenSet{TQOBVbToken::ptComma};

}  // namespace qob
