// Turning one FastCGI request (its CGI variables and body) into a response.
#pragma once

#include <string>

#include "frontend/request_body.h"
#include "frontend/web_data.h"

struct RequestData;

// The request's CGI variables, NAME=value texts ending with a null pointer.
using CgiVariables = char**;

// Fills a fresh `request` (zero-filled, with its three parameter sets) from
// the CGI variables, the template path and the body: the fixed fields, the
// cookies, the header variables and the form parameters.
void FillRequest(RequestData* request, CgiVariables variables, const char* templatePath,
                 const RequestBody& body);

// The header text handed to the header and cookie converters: one
// "NAME:value\r\n" line for each of the header variables the server passed.
std::string HeaderText(CgiVariables variables);

// Builds the request record, runs the page and returns the response, with a
// Status header added for the web server.
WebData BuildResponse(const char* templatePath, CgiVariables variables, const RequestBody& body);
