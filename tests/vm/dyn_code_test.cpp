// Expressions and statements compiled at run time against a running module
// of the Pascal-like language.
#include "vm/dyn_code.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "compiler/compile_error.h"
#include "ole/variant_convert.h"
#include "pascal/pas_language.h"
#include "support/script_host.h"
#include "support/source_text.h"
#include "vm/vm_runtime_error.h"

namespace qob {
namespace {

constexpr char16_t kModule[] =
    u"var Counter = 10;\r\n"
    u"function Twice(X);\r\n"
    u"begin\r\n"
    u"  Result := X * 2;\r\n"
    u"end;\r\n";

using testing::U8;

class DynCodeTest : public ::testing::Test {
 protected:
  void Start(const WideString& ASource = kModule) { FHost.Start(ASource); }

  // The message of what AAction raises, or "" when it raises nothing.
  template <class Action>
  static std::string MessageOf(Action AAction) {
    try {
      AAction();
    } catch (const Exception& e) {
      return U8(e.Message().view());
    }
    return "";
  }

  testing::TScriptHost FHost{new TQOBPasLanguage()};
};

TEST_F(DynCodeTest, ExpressionsAndStatementsWorkInTheModulesScope) {
  Start();
  EXPECT_EQ(VarToInt32(FHost.VM->Eval(u"Twice(Counter) + 1")), 21);
  FHost.VM->ExecStmt(u"Counter := Twice(Counter)");
  EXPECT_EQ(VarToInt32(FHost.VM->ReadVar(u"Counter")), 20);

  // A prepared expression runs again with what the module holds now.
  const std::unique_ptr<TObject> prepared = FHost.VM->PrepareExpr(u"Counter + 1");
  EXPECT_EQ(VarToInt32(FHost.VM->Eval(prepared.get())), 21);
  FHost.VM->ExecStmt(u"begin Counter := 0; Inc(Counter, 5) end");
  EXPECT_EQ(VarToInt32(FHost.VM->Eval(prepared.get())), 6);

  // A value the expression builds is the caller's own, not shared between runs.
  const std::unique_ptr<TObject> text = FHost.VM->PrepareExpr(u"'ab' + IntToStr(Counter)");
  Variant first = FHost.VM->Eval(text.get());
  FHost.VM->ExecStmt(u"Counter := 7");
  EXPECT_EQ(U8(VarToStr(first).view()), "ab5");
  EXPECT_EQ(U8(VarToStr(FHost.VM->Eval(text.get())).view()), "ab7");

  // A prepared expression run as a statement is harmless.
  EXPECT_NO_THROW(FHost.VM->ExecStmt(prepared.get()));
}

TEST_F(DynCodeTest, PreparingNeedsACompiledModuleAndRunningAnActiveOne) {
  EXPECT_EQ(MessageOf([&] { FHost.VM->PrepareExpr(u"1"); }),
            "Virtual machine should be initialized.");
  FHost.VM->Initialize(kModule);
  const std::unique_ptr<TObject> prepared = FHost.VM->PrepareExpr(u"Counter");
  EXPECT_EQ(MessageOf([&] { FHost.VM->Eval(prepared.get()); }),
            "Virtual machine should be active.");
  EXPECT_EQ(MessageOf([&] { FHost.VM->ExecStmt(u"Counter := 1"); }),
            "Virtual machine should be active.");
  FHost.VM->Open();
  EXPECT_EQ(VarToInt32(FHost.VM->Eval(prepared.get())), 10);
}

// Compile errors reach the host with their place inside the dynamic text,
// reported on behalf of the prepared code; declarations are refused.
TEST_F(DynCodeTest, CompileErrorsArePlacedInTheDynamicText) {
  Start();
  struct Case {
    bool Statement;
    std::u16string_view Text;
    int32_t Line, Column;
  };
  const Case cases[] = {
      {false, u"1 +", 0, 4},    {false, u"a ) b", 0, 3},
      {true, u"x := 1;", 0, 7}, {true, u"begin\r\n  x := ;\r\nend", 1, 8},
      {true, u"var x", 0, 3},   {true, u"procedure P; begin end", 0, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.Text));
    FHost.Report = {};
    try {
      if (c.Statement)
        FHost.VM->PrepareStmt(WideString(c.Text));
      else
        FHost.VM->PrepareExpr(WideString(c.Text));
      ADD_FAILURE() << "compiled";
    } catch (const EQOBCompileBase& e) {
      EXPECT_EQ(FHost.Report.Message, U8(e.Message().view()));
    }
    EXPECT_EQ(FHost.Report.Line, c.Line);
    EXPECT_EQ(FHost.Report.Position, c.Column);
    EXPECT_EQ(FHost.Report.SenderClass, "TPreparedDynCode");
  }
}

TEST_F(DynCodeTest, RunTimeErrorsArePlacedInTheDynamicText) {
  Start();
  FHost.Report = {};
  EXPECT_EQ(MessageOf([&] { FHost.VM->ExecStmt(u"begin\n  Counter := Missing\nend"); }),
            "Undeclared identifier: 'Missing'");
  EXPECT_EQ(FHost.Report.Line, 1);
  EXPECT_EQ(FHost.Report.Sender, FHost.VM.get());
  EXPECT_EQ(VarToInt32(FHost.VM->ReadVar(u"Counter")), 10);
}

// Code prepared for a module is refused once that module is gone, even when
// the machine runs a new one, and can still be freed afterwards.
TEST_F(DynCodeTest, PreparedCodeDoesNotOutliveItsModule) {
  Start();
  std::unique_ptr<TObject> prepared = FHost.VM->PrepareExpr(u"Counter");
  FHost.VM->Close();
  EXPECT_EQ(MessageOf([&] { FHost.VM->Eval(prepared.get()); }),
            "Virtual machine should be active.");
  Start(u"var Counter = 99;");
  EXPECT_EQ(MessageOf([&] { FHost.VM->Eval(prepared.get()); }),
            "Virtual machine should be active.");
  EXPECT_EQ(VarToInt32(FHost.VM->Eval(u"Counter")), 99);

  // Not even a destroyed machine makes it unsafe.
  const std::unique_ptr<TObject> survivor = FHost.VM->PrepareExpr(u"Counter");
  FHost.VM.reset();
  Variant result;
  EXPECT_EQ(MessageOf([&] { static_cast<TPreparedDynCode&>(*survivor).Execute(result); }),
            "Virtual machine should be active.");
  prepared.reset();
}

TEST_F(DynCodeTest, OnlyThisMachinesPreparedCodeRuns) {
  Start();
  TQOBVirtMachine other(new TQOBPasLanguage());
  other.Initialize(kModule);
  other.Open();
  const std::unique_ptr<TObject> foreign = other.PrepareExpr(u"Counter");
  EXPECT_THROW(FHost.VM->Eval(foreign.get()), EInvalidArgument);
  TObject unrelated;
  EXPECT_THROW(FHost.VM->Eval(&unrelated), EInvalidCast);
}

}  // namespace
}  // namespace qob
