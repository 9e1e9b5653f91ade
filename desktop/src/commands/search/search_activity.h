// The searches under way (the search page's, the palette's keystrokes, the
// quick search), for the work that must not compete with them: the
// dashboard's refresh waits until none runs before it reads anything.
#pragma once

#include <chrono>

namespace penlore {

// A search running for as long as the object lives.
class SearchUnderWay {
 public:
  SearchUnderWay();
  ~SearchUnderWay();
  SearchUnderWay(const SearchUnderWay&) = delete;
  SearchUnderWay& operator=(const SearchUnderWay&) = delete;
};

// Waits until no search runs, at most `most`; whether none runs.
bool wait_until_no_search(std::chrono::milliseconds most);

}  // namespace penlore
