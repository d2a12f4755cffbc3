# Every simulation block, one line each: its S-function name and the widths
# it is built for (64: ".mexw64", 32: ".mexw32"). The source is
# blocks/<lib>/<name>.c (README.md tells how to add one).
#
#               name                           widths
simblocks_block(TELVO_Sin_SF_F16               64)
simblocks_block(TELVO_SinCos_SF_F32            64 32)
simblocks_block(VOSKA_Park_SF_FLT              64 32)
simblocks_block(TELVO_ControllerPIp_SF_F16     32)
simblocks_block(TELVO_ControllerPIp_SF_F32     64 32)
simblocks_block(TELVO_ControllerPIp_SF_FLT     64 32)
simblocks_block(TELVO_ControllerPIpAW_SF_F16   64 32)
simblocks_block(TELVO_ControllerPIpAW_SF_F32   64 32)
simblocks_block(TELVO_ControllerPIpAW_SF_FLT   32)
simblocks_block(TELVO_ControllerPIDpAW_SF_F16  64 32)
simblocks_block(TELVO_ControllerPIDpAW_SF_F32  64 32)
simblocks_block(TELVO_ControllerPIDpAW_SF_FLT  64 32)
simblocks_block(TELVO_ControllerPIr_SF_F16     64 32)
simblocks_block(TELVO_ControllerPIr_SF_F32     64 32)
simblocks_block(TELVO_ControllerPIr_SF_FLT     64 32)
simblocks_block(TELVO_ControllerPIrAW_SF_F16   32)
simblocks_block(TELVO_ControllerPIrAW_SF_F32   64 32)
simblocks_block(TELVO_ControllerPIrAW_SF_FLT   64 32)
