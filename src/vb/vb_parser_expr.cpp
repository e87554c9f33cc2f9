// Expressions and designators of the VB-like grammar. Two-operand levels
// are read in loops (left-associative), so long chains do not recurse.
#include "vb/vb_errors.h"
#include "vb/vb_parser.h"
#include "vb/vb_parser_sets.h"

namespace qob {

using enum TQOBVbToken;
using enum TQOBVbBinaryOp;

namespace {

// Levels of two-operand operators, lowest precedence first. TypeOf (7) and
// the prefix operators (14) have rules of their own.
constexpr int kLevelImp = 1;
// At the compare level, `Is` may be followed by `Not`, and ParseLevel merges the two into boIsNot.
constexpr int kLevelCompare = 6;
// No row of the operator table has level 7, because ParseLevel hands this level to ParseTypeOf.
constexpr int kLevelTypeOf = 7;
constexpr int kLevelConcat = 8;
// Any level above this one goes to the prefix operators.
constexpr int kLevelExp = 13;

// The operator of AToken at ALevel; false when AToken is none there.
bool OperatorAt(int ALevel, TQOBVbToken AToken, TQOBVbBinaryOp& AOp) {
  struct TRow {
    int Level;
    TQOBVbToken Token;
    TQOBVbBinaryOp Op;
  };
  // A linear search runs over every row, and each pair of level and token appears at most once.
  // Mod (10) binds looser than `\` (11), which binds looser than `*` and `/` (12).
  static constexpr TRow kOperators[] = {
      {1, ptImp, boImp},
      {2, ptEqv, boEqv},
      {3, ptXor, boXor},
      {4, ptOr, boOr},
      {5, ptAnd, boAnd},
      {6, ptEqual, boEqual},
      {6, ptNotEqual, boNotEqual},
      {6, ptLess, boLess},
      {6, ptLessEqual, boLessEqual},
      {6, ptGreater, boGreater},
      {6, ptGreaterEqual, boGreaterEqual},
      {6, ptIs, boIs},
      {8, ptStrConcat, boStrConcat},
      {9, ptPlus, boPlus},
      {9, ptMinus, boMinus},
      {10, ptMod, boMod},
      {11, ptIntDivide, boIntDivide},
      {12, ptMultiply, boMult},
      {12, ptDivide, boDivide},
      {13, ptExp, boExp},
  };
  for (const TRow& row : kOperators) {
    if (row.Level == ALevel && row.Token == AToken) {
      AOp = row.Op;
      return true;
    }
  }
  return false;
}

}  // namespace

TQOBVbExpressionPtr TQOBVbParser::ParseExpression() {
  return ParseLevel(kLevelImp);
}

TQOBVbExpressionPtr TQOBVbParser::ParseLevel(int ALevel) {
  if (ALevel == kLevelTypeOf) return ParseTypeOf();
  if (ALevel > kLevelExp) return ParseUnary();
  // The recursion goes one call per level and not one per operator. The loop then folds each
  // operator to the left, so `a - b - c` becomes `(a - b) - c`, and `^` works the same way: `2 ^ 3
  // ^ 2` becomes `(2 ^ 3) ^ 2`.
  TQOBVbExpressionPtr left = ParseLevel(ALevel + 1);
  for (TQOBVbBinaryOp op; OperatorAt(ALevel, Token(), op);) {
    // The node's position is that of the operator token.
    const int32_t pos = FScanner.TokenStartPos();
    Advance();
    if (ALevel == kLevelCompare && op == boIs && At(ptNot)) {
      op = boIsNot;
      Advance();
    }
    TQOBVbExpressionPtr right = ParseLevel(ALevel + 1);
    left = std::make_unique<TQOBVbBinaryOpExpr>(std::move(left), std::move(right), op, pos);
  }
  return left;
}

// `TypeOf Operand Is Operand`: the object again at this level, the type one level higher.
TQOBVbExpressionPtr TQOBVbParser::ParseTypeOf() {
  // Without TypeOf, parsing goes on at the concatenation level. With it, the object is parsed by a
  // recursive call, so `TypeOf TypeOf …` nests, and the type is parsed one level higher. After the
  // node is built, the compare loop can continue, as in `TypeOf x Is T = True`.
  if (!At(ptTypeOf)) return ParseLevel(kLevelConcat);
  TNestingGuard nesting(FNestingDepth, FScanner.TokenStartPos());
  const int32_t pos = FScanner.TokenStartPos();
  Advance();
  TQOBVbExpressionPtr object = ParseTypeOf();
  Take({ptIs});
  TQOBVbExpressionPtr type = ParseLevel(kLevelConcat);
  return std::make_unique<TQOBVbBinaryOpExpr>(std::move(object), std::move(type), boTypeOfIs, pos);
}

TQOBVbExpressionPtr TQOBVbParser::ParseUnary() {
  // Prefix operators recurse once per operator, and parenthesized expressions reach this point
  // again through ParseExpression. The guard counts both kinds of depth.
  TNestingGuard nesting(FNestingDepth, FScanner.TokenStartPos());
  if (At(ptNot) || At(ptPlus) || At(ptMinus)) {
    const TQOBVbUnaryOp op = At(ptNot)    ? TQOBVbUnaryOp::uoNot
                             : At(ptPlus) ? TQOBVbUnaryOp::uoPlus
                                          : TQOBVbUnaryOp::uoMinus;
    const int32_t pos = FScanner.TokenStartPos();
    Advance();
    // The operand is another prefix operand, so a prefix binds tighter than `^`: `-2 ^ 2` parses
    // as `(-2) ^ 2`.
    return std::make_unique<TQOBVbUnaryOpExpr>(op, ParseUnary(), pos);
  }
  return ParsePrimary();
}

TQOBVbExpressionPtr TQOBVbParser::ParsePrimary() {
  // TypeOf is excluded here, so it cannot appear as an operand, for example after a minus sign or
  // `&`. It is valid only where ParseLevel reaches level 7.
  Check(kVbExpressionStarts - TQOBVbTokenSet{ptTypeOf});
  const int32_t pos = FScanner.TokenStartPos();
  // The argument is built from the scanner before the lambda calls Advance, so the value belongs
  // to the current token.
  auto literal = [&](Variant AValue) -> TQOBVbExpressionPtr {
    Advance();
    return std::make_unique<TQOBVbLiteralExpr>(std::move(AValue), pos);
  };
  switch (Token()) {
    case ptIdentifier:
      return ParseDesignator();
    case ptNew:
      return ParseNew();
    case ptCString:
      return literal(Variant(FScanner.SData()));
    case ptCInteger:
      return literal(Variant(FScanner.IData()));
    case ptCFloat:
      return literal(Variant(FScanner.FData()));
    case ptCDate:
      return literal(Variant::FromDate(FScanner.DData()));
    case ptTrue:
      return literal(Variant(true));
    case ptFalse:
      return literal(Variant(false));
    case ptNothing:
      return literal(Variant(static_cast<IDispatch*>(nullptr)));
    case ptEmpty:
      return literal(Variant());
    case ptNull:
      return literal(Variant::Null());
    // The caller has already taken Not, plus and minus, so of the checked set only an opening
    // bracket is left. A bracketed expression adds no node of its own.
    default: {  // ptOpenRound
      Advance();
      TQOBVbExpressionPtr inner = ParseExpression();
      Take({ptCloseRound});
      return inner;
    }
  }
}

std::unique_ptr<TQOBVbDesignatorExpr> TQOBVbParser::ParseDesignator(TDesignatorTail* ATail) {
  const int32_t pos = FScanner.TokenStartPos();
  auto designator = std::make_unique<TQOBVbDesignatorExpr>(pos);
  TName first = ParseIdentifier();
  // The first item is the leading name, and ParseSelectors appends all further items.
  designator->FItems.push_back(std::make_unique<TQOBDesignatorItem>(first.Id, first.Text, pos));
  ParseSelectors(*designator, ATail);
  return designator;
}

TQOBVbExpressionPtr TQOBVbParser::ParseNew() {
  Take({ptNew});
  const int32_t pos = FScanner.TokenStartPos();
  auto expr = std::make_unique<TQOBVbNewExpr>(pos);
  // The class name: identifier { "." identifier }.
  for (;;) {
    const int32_t namePos = FScanner.TokenStartPos();
    TName name = ParseIdentifier();
    expr->FItems.push_back(std::make_unique<TQOBDesignatorItem>(name.Id, name.Text, namePos));
    if (!At(ptDot)) break;
    Advance();
  }
  // FNewItem is the index of the unnamed item that follows the class name and always carries round
  // brackets. In `New A.B(1).C`, the items are A, B, the unnamed item with (1), and then C.
  expr->FNewItem = expr->FItems.size();
  auto& item = expr->FItems.emplace_back(
      std::make_unique<TQOBDesignatorItem>(kQOBNoName, WideString(), FScanner.TokenStartPos()));
  item->FBracketType = bkVbRound;
  if (At(ptOpenRound)) ParseArguments(*item);
  ParseSelectors(*expr, nullptr);
  return expr;
}

void TQOBVbParser::ParseSelectors(TQOBVbDesignatorExpr& ADesignator, TDesignatorTail* ATail) {
  TDesignatorTail tail;
  for (;;) {
    if (At(ptDot)) {
      Advance();
      const int32_t namePos = FScanner.TokenStartPos();
      TName member = ParseIdentifier();
      ADesignator.FItems.push_back(
          std::make_unique<TQOBDesignatorItem>(member.Id, member.Text, namePos));
      // A member name clears the tail, so `a(1).b` reports no final list.
      tail = {};
    } else if (At(ptOpenRound)) {
      // The first list after a name is that name's; a further list applies
      // to the value (an unnamed item): f(1)(2).
      if (ADesignator.LastItem().FBracketType != bkNon ||
          ADesignator.FItems.size() - 1 == ADesignator.FNewItem)
        ADesignator.FItems.push_back(std::make_unique<TQOBDesignatorItem>(
            kQOBNoName, WideString(), FScanner.TokenStartPos()));
      // In `f(1)(2)`, f takes (1) and a new unnamed item takes (2). The tail then reports a final
      // list with one argument.
      TQOBDesignatorItem& item = ADesignator.LastItem();
      ParseArguments(item);
      tail = {true, item.FArgs.size()};
    } else {
      break;
    }
  }
  if (ATail) *ATail = tail;
}

void TQOBVbParser::ParseArguments(TQOBDesignatorItem& AItem) {
  // The bracket type is set before the arguments are read, so `f()` counts as bracketed with zero
  // arguments.
  AItem.FBracketType = bkVbRound;
  Take({ptOpenRound});
  Check(kVbExpressionStarts + TQOBVbTokenSet{ptCloseRound});
  if (!At(ptCloseRound)) {
    for (;;) {
      AItem.FArgs.push_back(ParseExpression());
      // After a comma, another expression must follow, so an empty argument such as `f(1,,2)` is
      // rejected.
      Check({ptComma, ptCloseRound});
      if (!At(ptComma)) break;
      Advance();
    }
  }
  Take({ptCloseRound});
}

}  // namespace qob
