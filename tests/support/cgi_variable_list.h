// CGI variables ("NAME=value" texts) held in the null-terminated pointer array
// form the FastCGI library hands them over; the list owns the texts.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "frontend/request_builder.h"

class CgiVariableList {
 public:
  CgiVariableList(std::initializer_list<std::string> entries)
      : CgiVariableList(std::vector(entries)) {}
  explicit CgiVariableList(std::vector<std::string> entries) : texts_(std::move(entries)) {
    for (std::string& t : texts_) pointers_.push_back(t.data());
    pointers_.push_back(nullptr);
  }
  CgiVariableList(const CgiVariableList&) = delete;
  CgiVariableList& operator=(const CgiVariableList&) = delete;

  CgiVariables get() { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;  // the "NAME=value" texts
  std::vector<char*> pointers_;     // into texts_, then a null pointer
};
