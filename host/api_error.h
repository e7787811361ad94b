#pragma once

#include <string>

namespace kvhost {

// An error that carries its HTTP answer: the status and the text for the user.
struct ApiError {
    int code = 500;
    std::string msg;
};

}  // namespace kvhost
