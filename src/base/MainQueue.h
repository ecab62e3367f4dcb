// The main queue: tasks for the user-interface thread. The application binds it to its event
// loop, tests bind a queue they pump. Never block on it.
#pragma once

#include <functional>

namespace pellix {

class MainQueue {
public:
    using Poster = std::function<void(std::function<void()>)>;
    // An empty poster unbinds.
    static void bind(Poster poster);
    // Hands the task to the bound poster; logs and drops it when nothing is bound.
    static void async(std::function<void()> task);
};

} // namespace pellix
