// MyEventCenter: the process-wide publish/subscribe table keyed by
// MyEventType. Each event type is bound to one listener form (the argument
// types of its CallBack) by its first listener; every later add, remove or
// broadcast of that type must use the same form, and a mismatch is a
// programming error raised as EventCenterException with a fixed message.
//
// Listeners are CallBack objects: a member function bound to a target object,
// or a free function (a capture-free lambda converts to one). Two CallBacks are
// equal when they bind the same function to the same target, so an owner
// removes itself with a CallBack built anew from `this` and the same method:
//
//   MyEventCenter::AddListener(MyEventType::ADEvent,
//       CallBack<ADCallBackType, std::string>(this, &ADObj::ADEvent));
//   MyEventCenter::Broadcast(MyEventType::ADEvent, ADCallBackType::show, key);
//
// The table keeps plain target pointers: an owner must remove its listener
// before the target is destroyed. Main thread only; nothing is locked.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

// Event keys; stored as 32-bit integers.
enum class MyEventType : int32_t { ADEvent = 1 };

// The member name of an event type ("ADEvent"); a value without a member
// gives its decimal digits.
std::string MyEventTypeName(MyEventType type);

// Raised for a listener or broadcast of the wrong form; what() is the message.
class EventCenterException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

namespace event_center_detail {

// Readable name of one argument type: "int", "string", "ADCallBackType",
// "const string&".
std::string DemangledName(const std::type_info& type);

template <typename T>
std::string ArgumentTypeName() {
  if constexpr (std::is_reference_v<T>) {
    return ArgumentTypeName<std::remove_reference_t<T>>() + (std::is_rvalue_reference_v<T> ? "&&" : "&");
  } else if constexpr (std::is_const_v<T>) {
    return "const " + ArgumentTypeName<std::remove_const_t<T>>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "string";
  } else {
    return DemangledName(typeid(T));
  }
}

template <typename... Args>
struct FormTag {};

// What a broadcast argument stands for: a text literal or C string is
// broadcast as std::string, everything else as its own type.
template <typename T>
struct BroadcastArgument {
  using type = T;
};
template <std::size_t N>
struct BroadcastArgument<char[N]> {
  using type = std::string;
};
template <>
struct BroadcastArgument<const char*> {
  using type = std::string;
};
template <>
struct BroadcastArgument<char*> {
  using type = std::string;
};

}  // namespace event_center_detail

// One listener form: its identity and the name used in error messages.
struct ListenerForm {
  std::type_index id;
  std::string name;  // "CallBack", "CallBack<int, string>"
};

template <typename... Args>
const ListenerForm& FormOf() {
  static const ListenerForm form = [] {
    std::string name = "CallBack";
    if constexpr (sizeof...(Args) > 0) {
      std::vector<std::string> parts{event_center_detail::ArgumentTypeName<Args>()...};
      name += "<";
      for (std::size_t i = 0; i < parts.size(); ++i) name += (i ? ", " : "") + parts[i];
      name += ">";
    }
    return ListenerForm{std::type_index(typeid(event_center_detail::FormTag<Args...>)), std::move(name)};
  }();
  return form;
}

// Identity of a listener: which function it calls on which target. The
// function is kept as the bytes of its (member) function pointer together with
// the pointer's type, which is how two separately built CallBacks compare equal.
struct ListenerKey {
  static constexpr std::size_t kFunctionBytes = 2 * sizeof(void*);

  const void* target = nullptr;
  std::type_index functionType = std::type_index(typeid(void));
  std::array<unsigned char, kFunctionBytes> function{};

  template <typename Pointer>
  static ListenerKey Make(const void* target, Pointer pointer) {
    static_assert(sizeof(Pointer) <= kFunctionBytes, "function pointer larger than expected");
    ListenerKey key;
    key.target = target;
    key.functionType = std::type_index(typeid(Pointer));
    std::memcpy(key.function.data(), &pointer, sizeof(Pointer));
    return key;
  }

  bool operator==(const ListenerKey&) const = default;
};

// A listener of the form CallBack<Args...>; returns nothing. A default-built
// CallBack (or one made from a null pointer) is absent: adding it adds nothing.
template <typename... Args>
class CallBack {
  static_assert(sizeof...(Args) <= 5, "a listener takes at most five arguments");

public:
  CallBack() = default;
  CallBack(std::nullptr_t) {}

  // A free function, or a capture-free lambda.
  CallBack(void (*function)(Args...)) {
    if (function) Bind(ListenerKey::Make(nullptr, function), function);
  }

  // A free function whose parameters accept Args (e.g. const string& for string).
  template <typename... Params>
  requires(!std::is_same_v<void (*)(Params...), void (*)(Args...)> && std::is_invocable_v<void (*)(Params...), Args...>)
      CallBack(void (*function)(Params...)) {
    if (function) Bind(ListenerKey::Make(nullptr, function), function);
  }

  // A method of `target`; its parameters must accept Args.
  template <typename Target, typename Class, typename... Params>
  requires(std::is_base_of_v<Class, Target>&& std::is_invocable_v<void (Class::*)(Params...), Class*, Args...>)
      CallBack(Target* target, void (Class::*method)(Params...)) {
    if (!target || !method) return;
    Class* object = target;
    Bind(ListenerKey::Make(object, method),
         [object, method](Args... args) { (object->*method)(std::forward<Args>(args)...); });
  }

  template <typename Target, typename Class, typename... Params>
  requires(
      std::is_base_of_v<Class, Target>&& std::is_invocable_v<void (Class::*)(Params...) const, const Class*, Args...>)
      CallBack(const Target* target, void (Class::*method)(Params...) const) {
    if (!target || !method) return;
    const Class* object = target;
    Bind(ListenerKey::Make(object, method),
         [object, method](Args... args) { (object->*method)(std::forward<Args>(args)...); });
  }

  explicit operator bool() const { return static_cast<bool>(call_); }

  void operator()(Args... args) const { call_(std::forward<Args>(args)...); }

  bool operator==(const CallBack& other) const { return key_ == other.key_; }

  const ListenerKey& key() const { return key_; }

private:
  template <typename F>
  void Bind(const ListenerKey& key, F&& call) {
    key_ = key;
    call_ = std::forward<F>(call);
  }

  ListenerKey key_;
  std::function<void(Args...)> call_;
};

// Builds the CallBack of a method, its form taken from the method's parameter
// types without references or const: void OnAd(ADCallBackType, const
// std::string&) gives CallBack<ADCallBackType, std::string>.
template <typename Target, typename Class, typename... Params>
auto MakeCallBack(Target* target, void (Class::*method)(Params...)) {
  return CallBack<std::remove_cvref_t<Params>...>(target, method);
}
template <typename Target, typename Class, typename... Params>
auto MakeCallBack(const Target* target, void (Class::*method)(Params...) const) {
  return CallBack<std::remove_cvref_t<Params>...>(target, method);
}
template <typename... Params>
auto MakeCallBack(void (*function)(Params...)) {
  return CallBack<std::remove_cvref_t<Params>...>(function);
}

class MyEventCenter {
public:
  // Appends `callBack` to the listeners of `eventType` (a second add of the
  // same listener makes it run twice). Raises when the type already has
  // listeners of another form; the table is then unchanged.
  template <typename... Args>
  static void AddListener(MyEventType eventType, const CallBack<Args...>& callBack) {
    OnListenerAdding(eventType, callBack);
    if (callBack)
      AppendListener(eventType, FormOf<Args...>(),
                     {callBack.key(), std::make_shared<const CallBack<Args...>>(callBack)});
  }

  // Removes the last listener equal to `callBack`; none equal changes nothing.
  // Raises when the type has no entry, an entry without listeners, or
  // listeners of another form.
  template <typename... Args>
  static void RemoveListener(MyEventType eventType, const CallBack<Args...>& callBack) {
    OnListenerRemoving(eventType, callBack);
    RemoveLastEqual(eventType, callBack.key());
    OnListenerRemoved(eventType);
  }

  // Calls every listener of `eventType`, in the order added, with `args`. The
  // form is given by the argument types (text literals count as std::string);
  // name them to broadcast another form: Broadcast<int, const Info&>(type, 1, info).
  // Listeners added or removed meanwhile take effect from the next broadcast.
  // An error a listener raises ends the broadcast and reaches the caller.
  template <typename... Args>
  static void Broadcast(MyEventType eventType, const Args&... args) {
    using Form = CallBack<typename event_center_detail::BroadcastArgument<Args>::type...>;
    const auto listeners =
        ListenersForBroadcast(eventType, FormOf<typename event_center_detail::BroadcastArgument<Args>::type...>());
    for (const auto& listener : listeners) (*static_cast<const Form*>(listener.get()))(args...);
  }

  // Check before an add: creates the entry if missing, raises on a form mismatch.
  template <typename... Args>
  static void OnListenerAdding(MyEventType eventType, const CallBack<Args...>&) {
    CheckAdding(eventType, FormOf<Args...>());
  }

  // Check before a remove: raises when there is nothing of this form to remove.
  template <typename... Args>
  static void OnListenerRemoving(MyEventType eventType, const CallBack<Args...>&) {
    CheckRemoving(eventType, FormOf<Args...>());
  }

  // Tidy-up after a remove: an entry whose list became empty is dropped.
  static void OnListenerRemoved(MyEventType eventType);

  // Forgets every entry (process shutdown, isolation between tests).
  static void Clear();

private:
  // The listener is kept type-erased; the entry's form says which CallBack it is.
  struct StoredListener {
    ListenerKey key;
    std::shared_ptr<const void> callBack;
  };
  struct Entry;

  static std::map<MyEventType, Entry>& m_EventTable();

  static void CheckAdding(MyEventType eventType, const ListenerForm& form);
  static void CheckRemoving(MyEventType eventType, const ListenerForm& form);
  static void AppendListener(MyEventType eventType, const ListenerForm& form, StoredListener listener);
  static void RemoveLastEqual(MyEventType eventType, const ListenerKey& key);
  // The listeners as they are now, after checking the form; empty without an entry.
  static std::vector<std::shared_ptr<const void>> ListenersForBroadcast(MyEventType eventType,
                                                                        const ListenerForm& form);
};
