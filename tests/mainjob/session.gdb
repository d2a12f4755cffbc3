x/2xw 0
load
break main
continue
step
info registers
print kvfw_counter
print kvfw_float_result
break kvfw_add
continue
detach
