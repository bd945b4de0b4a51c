// The executable: the library's start-up, ending with the status it returns.
#include <orvane/app/app.hpp>

int main() { return orvane_app_lib::run(); }
