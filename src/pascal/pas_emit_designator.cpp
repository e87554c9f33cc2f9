// Byte code of Pascal designators: the shared designator code, reached
// through the expression node's emission modes.
#include "pascal/pas_ast_expr.h"

namespace qob {

void TQOBDesignatorExpr::DoEmitByteCode(TQOBContext& C, TQOBExprEmitRes AEmitRes, bool&,
                                        TQOBLabel*) {
  EmitDesignatorValue(C, AEmitRes != erNoRes);
}

void TQOBDesignatorExpr::DoEmitRefByteCode(TQOBContext& C) {
  EmitDesignatorReference(C);
}

void TQOBDesignatorExpr::DoEmitArgByteCode(TQOBContext& C) {
  EmitDesignatorArgument(C);
}

void TQOBDesignatorExpr::EmitAssignment(TQOBContext& C, TQOBExpression& ARightExpr) {
  EmitDesignatorAssignment(C, ARightExpr);
}

}  // namespace qob
