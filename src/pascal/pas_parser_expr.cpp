// Expressions and designators of the Pascal-like grammar.
#include "compiler/type_names.h"
#include "pascal/pas_errors.h"
#include "pascal/pas_parser.h"

namespace qob {

using enum TQOBPasToken;

namespace {

// Reports whether the token is a relational operator and, only then, writes it to AOp. This lets
// the parse loops use it directly as their condition.
bool RelationalOp(TQOBPasToken AToken, TQOBBinaryOp& AOp) {
  switch (AToken) {
    case ptEqual:
      AOp = bopEqual;
      return true;
    case ptGreater:
      AOp = bopGreater;
      return true;
    case ptGreaterEqual:
      AOp = bopGreaterEqual;
      return true;
    case ptIn:
      AOp = bopIn;
      return true;
    case ptIs:
      AOp = bopIs;
      return true;
    case ptLess:
      AOp = bopLess;
      return true;
    case ptLessEqual:
      AOp = bopLessEqual;
      return true;
    case ptNotEqual:
      AOp = bopNotEqual;
      return true;
    default:
      return false;
  }
}

// Puts or and xor at the same level as plus and minus.
bool AddingOp(TQOBPasToken AToken, TQOBBinaryOp& AOp) {
  switch (AToken) {
    case ptMinus:
      AOp = bopMinus;
      return true;
    case ptOr:
      AOp = bopOr;
      return true;
    case ptPlus:
      AOp = bopPlus;
      return true;
    case ptXor:
      AOp = bopXor;
      return true;
    default:
      return false;
  }
}

// Puts and, shl and shr at the same level as multiplication.
bool MultiplyingOp(TQOBPasToken AToken, TQOBBinaryOp& AOp) {
  switch (AToken) {
    case ptAnd:
      AOp = bopAnd;
      return true;
    case ptDiv:
      AOp = bopDiv;
      return true;
    case ptDivide:
      AOp = bopDivide;
      return true;
    case ptMod:
      AOp = bopMod;
      return true;
    case ptMultiply:
      AOp = bopMultiply;
      return true;
    case ptShl:
      AOp = bopShl;
      return true;
    case ptShr:
      AOp = bopShr;
      return true;
    default:
      return false;
  }
}

}  // namespace

// The lowest precedence level, folded to the left: "a < b = c" becomes (a < b) = c. Each binary
// node's position is the end of its right operand.
TQOBExpressionPtr TQOBPasParser::ParseExpression() {
  TQOBExpressionPtr left = ParseSimpleExpression();
  for (TQOBBinaryOp op; RelationalOp(Token(), op);) {
    Skip();
    TQOBExpressionPtr right = ParseSimpleExpression();
    left = std::make_unique<TQOBBinaryExpr>(std::move(left), std::move(right), op, FLastSkippedPos);
  }
  return left;
}

// Folds left in the same way: "a - b + c" becomes (a - b) + c.
TQOBExpressionPtr TQOBPasParser::ParseSimpleExpression() {
  TQOBExpressionPtr left = ParseTerm();
  for (TQOBBinaryOp op; AddingOp(Token(), op);) {
    Skip();
    TQOBExpressionPtr right = ParseTerm();
    left = std::make_unique<TQOBBinaryExpr>(std::move(left), std::move(right), op, FLastSkippedPos);
  }
  return left;
}

// Because and binds like *, "a = 1 and b" parses as a = (1 and b). ParseTerm stops at "=", and the
// right side's term takes 1 and b.
TQOBExpressionPtr TQOBPasParser::ParseTerm() {
  TQOBExpressionPtr left = ParseFactor();
  for (TQOBBinaryOp op; MultiplyingOp(Token(), op);) {
    Skip();
    TQOBExpressionPtr right = ParseFactor();
    left = std::make_unique<TQOBBinaryExpr>(std::move(left), std::move(right), op, FLastSkippedPos);
  }
  return left;
}

TQOBExpressionPtr TQOBPasParser::ParseFactor() {
  // The guard sits at factor level because parentheses and unary operators recurse through here.
  TNestingGuard nesting(FNestingDepth, FScanner.TokenStartPos());
  Expect(kPasExpressionStarts);
  TQOBExpressionPtr factor;
  switch (Token()) {
    case ptIdentifier:
      factor = ParseDesignator();
      break;
    case ptCInteger:
      factor = std::make_unique<TQOBLiteral>(Variant(FScanner.IData()), 0);
      Skip();
      break;
    case ptCFloat:
      factor = std::make_unique<TQOBLiteral>(Variant(FScanner.FData()), 0);
      Skip();
      break;
    case ptCString:
      factor = std::make_unique<TQOBLiteral>(Variant(FScanner.SData()), 0);
      Skip();
      break;
    case ptNil:
      factor = std::make_unique<TQOBLiteral>(Variant(static_cast<IDispatch*>(nullptr)), 0);
      Skip();
      break;
    case ptOpenRound:
      Skip();
      factor = ParseExpression();
      Take({ptCloseRound});
      break;
    case ptNot:
    case ptMinus:
    case ptPlus: {
      // A unary operator applies to one factor only: "-a * b" is (-a) * b, and "not a = b" is (not
      // a) = b.
      const TQOBUnaryOp op = At(ptNot) ? uopNot : At(ptMinus) ? uopMinus : uopPlus;
      Skip();
      factor = std::make_unique<TQOBUnaryExpr>(op, ParseFactor());
      break;
    }
    case ptOpenBlock:
      factor = ParseSetConstructor();
      break;
    case ptArray:
      factor = ParseArrayConstructor();
      break;
    // Expect and the cases above leave only ptReference for this branch. The name after it becomes
    // an event expression.
    default: {  // ptReference
      Skip();
      TName name = Name();
      factor = std::make_unique<TQOBEventMakeExpr>(name.Id, name.Text);
      break;
    }
  }
  // Every factor, including a designator and a parenthesised expression, ends up with the end of
  // its last consumed token as its position. This replaces the 0 given to literals.
  factor->FSourcePos = FLastSkippedPos;
  return factor;
}

// "[]" is an empty set. Each element is one expression or a range such as "1..5", and each
// element's position is its end.
TQOBExpressionPtr TQOBPasParser::ParseSetConstructor() {
  Take({ptOpenBlock});
  auto set = std::make_unique<TQOBPasSetExpr>();
  Expect(kPasExpressionStarts + TQOBPasTokenSet{ptCloseBlock});
  if (kPasExpressionStarts.Contains(Token())) {
    for (;;) {
      TQOBSetElement& element = set->FSetElements.emplace_back();
      element.FLeftExpr = ParseExpression();
      if (At(ptDoublePeriod)) {
        Skip();
        element.FRightExpr = ParseExpression();
      }
      element.FSourcePos = FLastSkippedPos;
      if (!At(ptComma)) break;
      Skip();
    }
  }
  Take({ptCloseBlock});
  return set;
}

// Requires at least one dimension. For example, "array[2..4, 5]" gives the bounds 2..4 and 0..5.
// The element type after "of" is optional.
TQOBExpressionPtr TQOBPasParser::ParseArrayConstructor() {
  Take({ptArray});
  Take({ptOpenBlock});
  auto array = std::make_unique<TQOBArrayExpr>();
  for (;;) {
    TQOBArrayDim& dim = array->FArrayDims.emplace_back();
    TQOBExpressionPtr first = ParseExpression();
    if (At(ptDoublePeriod)) {
      Skip();
      dim.FLeftExpr = std::move(first);
      dim.FRightExpr = ParseExpression();
    } else {
      // `array[n]` means the bounds 0..n.
      dim.FLeftExpr = std::make_unique<TQOBLiteral>(Variant(int32_t{0}), first->FSourcePos);
      dim.FRightExpr = std::move(first);
    }
    dim.FSourcePos = FLastSkippedPos;
    Expect({ptCloseBlock, ptComma});
    if (!At(ptComma)) break;
    Skip();
  }
  Take({ptCloseBlock});
  if (At(ptOf)) {
    Skip();
    array->FElemVarType = ParseElementType();
  }
  return array;
}

// Reads one name and looks it up as a type. A name that is not a type fails at the end of that
// name.
TVarType TQOBPasParser::ParseElementType() {
  TVarType code = varVariant;
  if (!QOBFindTypeName(*FCbs, Name().Id, code)) FailAtLastToken(WideString(kQOBMsgTypeExpected));
  return code;
}

// For "a.b(1)[2]", the items are a, then b with the round arguments (1). Since b already has
// brackets, [2] then goes to a new unnamed item.
std::unique_ptr<TQOBDesignatorExpr> TQOBPasParser::ParseDesignator() {
  auto designator = std::make_unique<TQOBDesignatorExpr>();
  TName first = Name();
  designator->FItems.push_back(
      std::make_unique<TQOBDesignatorItem>(first.Id, first.Text, FLastSkippedPos));
  for (;;) {
    if (At(ptPeriod)) {
      Skip();
      TName member = Name();
      designator->FItems.push_back(
          std::make_unique<TQOBDesignatorItem>(member.Id, member.Text, FLastSkippedPos));
    } else if (At(ptOpenRound) || At(ptOpenBlock)) {
      // A bracket group belongs to the item before it unless that item has
      // brackets already; then it applies to the value (an unnamed item).
      if (designator->FItems.back()->FBracketType != bkNon)
        designator->FItems.push_back(
            std::make_unique<TQOBDesignatorItem>(kQOBNoName, WideString(), 0));
      const bool round = At(ptOpenRound);
      ParseArguments(*designator->FItems.back(), round ? ptCloseRound : ptCloseBlock);
    } else {
      break;
    }
  }
  designator->FSourcePos = FLastSkippedPos;
  return designator;
}

// The opening bracket is always the current token here; both callers check it before the call.
void TQOBPasParser::ParseArguments(TQOBDesignatorItem& AItem, TQOBPasToken AClose) {
  AItem.FBracketType = AClose == ptCloseRound ? bkRound : bkBlock;
  Skip();  // the opening bracket
  // Round brackets may be empty: `f()`; square brackets need an index.
  if (AClose == ptCloseBlock || !At(ptCloseRound)) {
    for (;;) {
      AItem.FArgs.push_back(ParseExpression());
      // After each argument, only a comma or the matching closing bracket is accepted, so "f(1]"
      // fails here.
      Expect({AClose, ptComma});
      if (!At(ptComma)) break;
      Skip();
    }
  }
  Take({AClose});
  AItem.FSourcePos = FLastSkippedPos;
}

}  // namespace qob
