#pragma once
// Observable model objects. A model notifies its subscribers with the name of the property that
// changed. Setters of floating-point and string properties notify only when the value really
// changes (a NaN always counts as a change, since it equals nothing); commands that flip a flag
// notify every time. Main thread only, like the models that use it.

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class Observable {
  public:
    using Subscriber = std::function<void(std::string_view property)>;
    using Token = std::uint64_t;

    Observable() = default;
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    Token subscribe(Subscriber subscriber) {
        subscribers_.push_back({nextToken_, std::move(subscriber)});
        return nextToken_++;
    }

    void unsubscribe(Token token) {
        std::erase_if(subscribers_, [token](const Entry& e) { return e.token == token; });
    }

  protected:
    ~Observable() = default;

    void notify(std::string_view property) const {
        // Index loop: a subscriber may subscribe another one while being notified.
        for (std::size_t i = 0; i < subscribers_.size(); ++i) {
            subscribers_[i].callback(property);
        }
    }

    // Assigns and notifies when the value differs; `!(a == b)` makes a NaN always differ.
    template <class T, class U>
    bool assignNotifying(T& stored, U&& value, std::string_view property) {
        if (!(stored == value)) {
            stored = std::forward<U>(value);
            notify(property);
            return true;
        }
        return false;
    }

    // Flag toggles always notify.
    void toggleNotifying(bool& flag, std::string_view property) {
        flag = !flag;
        notify(property);
    }

  private:
    struct Entry {
        Token token;
        Subscriber callback;
    };
    std::vector<Entry> subscribers_;
    Token nextToken_ = 1;
};

}  // namespace platform
