#pragma once
// Where the satellite of a map request is: the element set nearest the recording's start, out
// of the element files a caller has read. Both the dunmerrow program and the archive front
// end put their maps in place through here.
#include <string>
#include <vector>

#include "decoder/MapRequest.hpp"
#include "orbit/ElementHistory.hpp"

namespace pellmark::decoder {

// The satellite a model names, as element sets name it: "NOAA19", "noaa19", "N19" and
// "NOAA 19" all give "NOAA 19"; a satellite the table of satellites does not hold is spelled
// in upper case with a blank before its number.
std::string SatelliteName(const std::string& model);

// Sets the request's position from the set of `satellite` nearest `start` (Unix seconds) and
// says in `notes` when that set is more than 30 days from it. False, with the reason in
// `notes`, when the history holds no set for the satellite or its orbit cannot be computed
// at the start (a decayed orbit fails here, not in the middle of a decode).
bool SetMapPosition(TMapRequest& request, const orbit::TElementHistory& history, const std::string& satellite,
                    double start, std::vector<std::string>& notes);

}  // namespace pellmark::decoder
