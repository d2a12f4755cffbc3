// Text dumps of the current core's database, so that a developer sees
// exactly what a reader stored. The load front end calls them after each
// phase of a load; each writes its file anew, and only while the core's load
// dump flag is on (set_load_dump_enabled). The files go where
// kv/dbinfo/diagnostic_file.h puts them.
//
//   dump_object_records   "datalist.dat"  the object blocks with their bytes
//   dump_file_records     "file.dat"      the source-file names by number
//   dump_line_records     "line.dat"      the lines in address order
//   dump_symbol_records   "symbol.dat"    the symbols in name order, each chain in its order
//   dump_address_records  "address.dat"   the address index in address order
//   dump_type_records     "type.dat"      the types in creation order with their extension bytes
//
// The records are read in list or tree form alike. Each returns TRUE when it
// wrote its file; FALSE when dumping is off or the file was refused (said on
// the status output). A failure to create or write the file throws
// std::system_error.
#pragma once

namespace kv::dbinfo {

bool dump_object_records();
bool dump_file_records();
bool dump_line_records();
bool dump_symbol_records();
bool dump_address_records();
bool dump_type_records();

}  // namespace kv::dbinfo
