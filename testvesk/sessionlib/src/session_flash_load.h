// The flash load a host drives through special features 0x59010000 to
// 0x59010004: object files collected between its start and its end.
#pragma once

#include <string>

namespace kv::sessionlib {

bool Start_Flash_Load();
bool Add_Object_File(const std::string& name);
bool End_Flash_Load();
bool Set_Erase_Command(const std::string& command);
bool set_unlock_before_erase();

}  // namespace kv::sessionlib
