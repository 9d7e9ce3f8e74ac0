#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "util/Ascii.h"
#include "value/AutomationError.h"
#include "value/Variant.h"

namespace automation {

// What a late-bound call asks for. A get without arguments asks for method-or-property-get.
enum class InvokeKind : unsigned {
    Method = 1,
    PropertyGet = 2,
    MethodOrPropertyGet = 3,
    PropertyPut = 4,
};

inline bool AllowsGet(InvokeKind kind) {
    return (static_cast<unsigned>(kind) & static_cast<unsigned>(InvokeKind::PropertyGet)) != 0;
}
inline bool AllowsMethod(InvokeKind kind) {
    return (static_cast<unsigned>(kind) & static_cast<unsigned>(InvokeKind::Method)) != 0;
}
const char* InvokeKindName(InvokeKind kind);

// One argument of a call: a value of its own, or a reference to the caller's variable.
class Arg {
  public:
    static Arg ByVal(Variant value) { return Arg(std::move(value)); }
    static Arg ByRef(Variant& variable) { return Arg(&variable); }

    bool byRef() const { return ref_ != nullptr; }
    const Variant& value() const { return ref_ ? *ref_ : own_; }
    // The caller's variable, for a server that writes back through a by-reference argument.
    Variant* reference() const { return ref_; }

  private:
    explicit Arg(Variant value) : own_(std::move(value)) {}
    explicit Arg(Variant* ref) : ref_(ref) {}
    Variant own_;
    Variant* ref_ = nullptr;
};

// Member names match without regard to letter case (ASCII letters only), with no allocation.
// Inline, as every late-bound call tries a few: a name spelled as the member is matched by one
// compare of bytes.
inline bool MemberNameEquals(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && (a == b || util::EqualsIgnoringAsciiCase(a, b));
}

// The exception for a member an object does not have.
[[noreturn]] void ThrowUnknownMember(std::string_view objectKind, std::string_view member);

// A member's dispatch id: its place in its object class's list of members.
using DispId = std::int32_t;
inline constexpr DispId kUnknownDispId = -1;

// The members an object class answers, by name and by dispatch id. One table per class, for
// the life of the program: a caller that looked a name up on one object of the class may call
// any object of that class by the id it got.
class DispatchClass {
  public:
    constexpr DispatchClass(std::string_view name, std::span<const std::string_view> members)
        : name_(name), members_(members) {}
    std::string_view name() const { return name_; }
    // The member's id, matched as MemberNameEquals does; kUnknownDispId for no such member.
    DispId IdOfName(std::string_view member) const {
        for (std::size_t i = 0; i < members_.size(); ++i)
            if (MemberNameEquals(member, members_[i]))
                return static_cast<DispId>(i);
        return kUnknownDispId;
    }

  private:
    std::string_view name_;
    std::span<const std::string_view> members_;
};

// A late-bound automation object. A call names its member, looked up at that call; a caller
// that calls one member many times may look its id up once (DispatchClass::IdOfName, or
// BoundMember below) and call by id. For a put the new value is the last argument.
//
// An object answers either by name alone (it overrides Invoke), or through a class (it
// overrides dispatchClass and InvokeById, and Invoke looks the name up in the class).
class DispatchObject : public std::enable_shared_from_this<DispatchObject> {
  public:
    virtual ~DispatchObject() = default;
    virtual Variant Invoke(std::string_view member, InvokeKind kind, std::span<const Arg> args);
    // The object's class; null for an object that answers by name alone.
    virtual const DispatchClass* dispatchClass() const { return nullptr; }
    // A call of the member with id `id` of dispatchClass(); `member` is the caller's spelling
    // of its name, for failure messages. kUnknownDispId fails as a call of an unknown member.
    // An object without a class is called by name.
    virtual Variant InvokeById(DispId id, std::string_view member, InvokeKind kind,
                               std::span<const Arg> args);
};

// A member name a caller uses many times, looked up once per object class: the first call on
// an object of a class takes the name's id, the later calls on objects of that class go by id.
// Late binding stays: a name the object's class lacks fails at the call, as by name.
class BoundMember {
  public:
    explicit constexpr BoundMember(std::string_view name) : name_(name) {}
    std::string_view name() const { return name_; }
    Variant Invoke(DispatchObject& object, InvokeKind kind, std::span<const Arg> args) {
        const DispatchClass* cls = object.dispatchClass();
        if (!cls)
            return object.Invoke(name_, kind, args);
        if (cls != class_) {
            id_ = cls->IdOfName(name_);
            class_ = cls;
        }
        return object.InvokeById(id_, name_, kind, args);
    }

  private:
    std::string_view name_;
    const DispatchClass* class_ = nullptr;
    DispId id_ = kUnknownDispId;
};

// ArgToInt32 for every kind but I4.
std::int32_t ArgToInt32Coerced(const Arg& arg, std::string_view what);
// Reads an argument as a 32-bit integer the way a server coerces it: any integer kind in range,
// a float with no fraction, a bool (-1 or 0), or a text of decimal digits. Fails otherwise.
// Inline, as every cell's row and column pass here: the usual I4 needs nothing checked.
inline std::int32_t ArgToInt32(const Arg& arg, std::string_view what) {
    const Variant& v = arg.value();
    if (v.type() == VarType::I4)
        return static_cast<std::int32_t>(v.signedValue());
    return ArgToInt32Coerced(arg, what);
}

// Call helpers, spelled as the caller thinks of them.
Variant Get(DispatchObject& object, std::string_view member, std::span<const Arg> args = {});
Variant Get(DispatchObject& object, std::string_view member, std::initializer_list<Arg> args);
void Put(DispatchObject& object, std::string_view member, Arg value);
void Put(DispatchObject& object, std::string_view member, std::initializer_list<Arg> indexes,
         Arg value);
void Call(DispatchObject& object, std::string_view member, std::span<const Arg> args = {});
void Call(DispatchObject& object, std::string_view member, std::initializer_list<Arg> args);
// The same through a member looked up once per object class.
inline Variant Get(DispatchObject& object, BoundMember& member, std::span<const Arg> args = {}) {
    return member.Invoke(
        object, args.empty() ? InvokeKind::MethodOrPropertyGet : InvokeKind::PropertyGet, args);
}
inline void Put(DispatchObject& object, BoundMember& member, Arg value) {
    member.Invoke(object, InvokeKind::PropertyPut, std::span<const Arg>(&value, 1));
}
inline void Call(DispatchObject& object, BoundMember& member, std::span<const Arg> args = {}) {
    member.Invoke(object, InvokeKind::Method, args);
}

// The object a call returned; fails when the call returned no object.
std::shared_ptr<DispatchObject> AsObject(const Variant& value, std::string_view what);
// The same, taking the reference out of a returned value instead of sharing it once more.
std::shared_ptr<DispatchObject> AsObject(Variant&& value, std::string_view what);

}  // namespace automation
