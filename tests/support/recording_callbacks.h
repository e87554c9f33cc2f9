// Parser callbacks for front-end tests of any language: they record what a
// parser hands over.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/language.h"
#include "compiler/name_table.h"
#include "support/source_text.h"

namespace qob::testing {

// Records what a whole-script compilation receives; refuses a second global
// of the same name like the machine does.
class TRecordingCallbacks : public IQOBParserCallbacks {
 public:
  TQOBNameId GetNameId(std::u16string_view AName) override { return QOBNameId(AName); }
  void GlobalStmtParsed(std::unique_ptr<IQOBEmitable> AStmt) override {
    Stmts.push_back(std::move(AStmt));
  }
  void GlobalObjParsed(std::unique_ptr<TQOBGlobalObject>& AObj, bool& ADuplicateName) override {
    for (const auto& g : Globals) {
      if (g->Name() == AObj->Name()) {
        ADuplicateName = true;
        return;
      }
    }
    ADuplicateName = false;
    Globals.push_back(std::move(AObj));
  }
  void UsedUnitParsed(const WideString& AName, bool& ADuplicateName) override {
    Units.push_back(U8(AName));
    ADuplicateName = RefuseUnits;
  }

  std::vector<std::unique_ptr<IQOBEmitable>> Stmts;
  std::vector<std::unique_ptr<TQOBGlobalObject>> Globals;
  std::vector<std::string> Units;
  bool RefuseUnits = false;
};

}  // namespace qob::testing
