#include <gtest/gtest.h>

#include "automation/ClassRegistry.h"
#include "automation/Dispatch.h"

namespace {

using automation::Arg;
using automation::AutomationError;
using automation::InvokeKind;
using automation::Variant;

// An object with one property, "Count", and a method "Bump" that writes back through a
// by-reference argument.
class Counter : public automation::DispatchObject {
  public:
    int count = 0;
    InvokeKind lastKind{};
    Variant Invoke(std::string_view member, InvokeKind kind, std::span<const Arg> args) override {
        lastKind = kind;
        if (automation::MemberNameEquals(member, "Count")) {
            if (kind == InvokeKind::PropertyPut) {
                count = automation::ArgToInt32(args.back(), "Count");
                return {};
            }
            return Variant(std::int32_t{count});
        }
        if (automation::MemberNameEquals(member, "Bump")) {
            if (args.empty() || !args[0].byRef())
                throw AutomationError("Bump needs a reference");
            *args[0].reference() = Variant(std::int32_t{++count});
            return {};
        }
        automation::ThrowUnknownMember("Counter", member);
    }
};

TEST(Dispatch, MembersMatchWithoutLetterCase) {
    Counter c;
    automation::Put(c, "count", Arg::ByVal(std::int32_t{7}));
    EXPECT_EQ(automation::Get(c, "COUNT").signedValue(), 7);
    EXPECT_EQ(c.lastKind, InvokeKind::MethodOrPropertyGet);
    EXPECT_THROW(automation::Get(c, "Counts"), AutomationError);
    EXPECT_FALSE(automation::MemberNameEquals("activeworkbook", "ActiveWorkbooks"));
    EXPECT_TRUE(automation::MemberNameEquals("activeworkbook", "ActiveWorkBook"));
}

// Two classes answering through dispatch ids: "Name" is the first member of one and the
// second of the other, so an id taken from one class is wrong for the other.
class Named : public automation::DispatchObject {
  public:
    Named(const automation::DispatchClass& cls, std::string name) : cls_(cls), name_(name) {}
    const automation::DispatchClass* dispatchClass() const override { return &cls_; }
    Variant InvokeById(automation::DispId id, std::string_view member, InvokeKind,
                       std::span<const Arg>) override {
        if (id == cls_.IdOfName("Name"))
            return Variant::FromUtf8(name_);
        if (id != automation::kUnknownDispId)
            return Variant(std::int32_t{id});
        automation::ThrowUnknownMember(cls_.name(), member);
    }

  private:
    const automation::DispatchClass& cls_;
    std::string name_;
};
constexpr std::string_view kSheetMembers[] = {"Name", "Index"};
constexpr std::string_view kBookMembers[] = {"Path", "Name"};
constexpr automation::DispatchClass kSheetClass("Sheet", kSheetMembers);
constexpr automation::DispatchClass kBookClass("Book", kBookMembers);

TEST(Dispatch, AMemberBoundOnceAnswersForEachClassItMeets) {
    Named sheet(kSheetClass, "sheet"), book(kBookClass, "book"), other(kSheetClass, "other");
    Counter byName;
    automation::BoundMember name("name");
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(automation::Get(sheet, name).text(), u"sheet");
        EXPECT_EQ(automation::Get(book, name).text(), u"book");
        EXPECT_EQ(automation::Get(other, name).text(), u"other");
    }
    EXPECT_EQ(automation::Get(book, "NAME").text(), u"book");  // by name, through the class
    automation::BoundMember count("Count");
    automation::Put(byName, count, Arg::ByVal(std::int32_t{3}));  // an object without a class
    EXPECT_EQ(automation::Get(byName, count).signedValue(), 3);

    // An unknown name fails alike bound or by name, on every call.
    auto failure = [](auto call) {
        try {
            call();
        } catch (const AutomationError& e) {
            return std::string(e.what());
        }
        return std::string("no failure");
    };
    automation::BoundMember missing("Colour");
    const std::string byNameFailure = failure([&] { automation::Get(sheet, "Colour"); });
    EXPECT_NE(byNameFailure.find("Colour"), std::string::npos);
    EXPECT_EQ(failure([&] { automation::Get(sheet, missing); }), byNameFailure);
    EXPECT_EQ(failure([&] { automation::Get(other, missing); }), byNameFailure);
    EXPECT_EQ(failure([&] { automation::Get(byName, missing); }),
              failure([&] { automation::Get(byName, "Colour"); }));
}

TEST(Dispatch, ByReferenceArgumentsReachTheCallersVariable) {
    Counter c;
    Variant mine(std::int32_t{0});
    automation::Call(c, "Bump", {Arg::ByRef(mine)});
    EXPECT_EQ(mine.signedValue(), 1);
    EXPECT_THROW(automation::Call(c, "Bump", {Arg::ByVal(mine)}), AutomationError);
}

TEST(Dispatch, ArgumentsCoerceToWholeNumbers) {
    struct Case {
        Variant value;
        std::optional<std::int32_t> expected;
    };
    const Case cases[] = {
        {Variant(std::int32_t{5}), 5},
        {Variant(3.0), 3},
        {Variant(3.5), std::nullopt},
        {Variant(true), -1},
        {Variant::FromUtf8("12"), 12},
        {Variant::FromUtf8("12a"), std::nullopt},
        {Variant::SignedInteger(automation::VarType::I8, 1LL << 40), std::nullopt},
        {Variant(), std::nullopt},
    };
    for (const Case& c : cases) {
        Arg a = Arg::ByVal(c.value);
        if (c.expected) {
            EXPECT_EQ(automation::ArgToInt32(a, "x"), *c.expected);
        } else {
            EXPECT_THROW(automation::ArgToInt32(a, "x"), AutomationError);
        }
    }
}

TEST(ClassRegistry, CreatesFromTheRegisteredServerAndRefusesOthers) {
    automation::ClassRegistry registry;
    int made = 0;
    registry.Register("Demo.Counter", [&] {
        ++made;
        return std::make_shared<Counter>();
    });
    auto a = registry.Create("demo.COUNTER");
    auto b = registry.Create("Demo.Counter");
    EXPECT_NE(a, b);  // each create is a new instance of its own
    EXPECT_EQ(made, 2);
    EXPECT_THROW(registry.Create("Other.Thing"), AutomationError);
    registry.Unregister("DEMO.counter");
    EXPECT_THROW(registry.Create("Demo.Counter"), AutomationError);
}

TEST(ClassRegistry, ScopedRegistrationRestoresWhatWasThere) {
    automation::ClassRegistry registry;
    registry.Register("X.Y", [] { return std::make_shared<Counter>(); });
    auto original = registry.Create("X.Y");
    {
        automation::ScopedRegistration guard(
            "X.Y", [] { return nullptr; }, registry);
        EXPECT_THROW(registry.Create("X.Y"), AutomationError);  // a server that made nothing
    }
    EXPECT_NO_THROW(registry.Create("X.Y"));
}

}  // namespace
