#pragma once

#include <array>
#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>

// A callback bound to an object: the pair (operation, instance). Subscribers are found again
// by their bound object (to remove every callback of an object) or by the whole pair.
//
//   TEvent<void(void *Sender)> OnChange(this, &TMyFrame::Changed);
//   TEvent<void(void *Sender)> OnTick(this, [this](void *) { ... });   // code identity = lambda type
template <typename Sig> class TEvent;

template <typename R, typename... A> class TEvent<R(A...)>
{
public:
    TEvent() = default;

    template <typename T>
    TEvent(T *Obj, R (T::*Method)(A...))
        : FObject(Obj), FFn([Obj, Method](A... Args) -> R { return (Obj->*Method)(std::forward<A>(Args)...); })
    {
        static_assert(sizeof(Method) <= sizeof(FCode), "member pointer too large");
        std::memcpy(FCode.data(), &Method, sizeof(Method));
    }

    // A callable bound to Obj. Two events made from the same callable type compare equal in code.
    template <typename F, typename = std::enable_if_t<std::is_invocable_r_v<R, F &, A...>>>
    TEvent(void *Obj, F Fn) : FObject(Obj), FFn(std::move(Fn))
    {
        const void *Tag = TypeTag<F>();
        std::memcpy(FCode.data(), &Tag, sizeof(Tag));
    }

    explicit operator bool() const noexcept { return static_cast<bool>(FFn); }
    R operator()(A... Args) const { return FFn(std::forward<A>(Args)...); }

    void *Object() const noexcept { return FObject; }
    bool SameCode(const TEvent &Other) const noexcept { return FCode == Other.FCode; }
    // Same operation bound to the same instance.
    bool operator==(const TEvent &Other) const noexcept { return FObject == Other.FObject && FCode == Other.FCode; }

private:
    template <typename F> static const void *TypeTag()
    {
        static const char Tag = 0;
        return &Tag;
    }

    void *FObject = nullptr;
    std::array<unsigned char, 2 * sizeof(void *)> FCode{};
    std::function<R(A...)> FFn;
};

// The common event shapes.
using TNotifyEvent = TEvent<void(void *Sender)>;
