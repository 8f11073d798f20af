// Type codes of message fields and attributes: four characters packed into
// 32 bits, the first character in the most significant byte.
#pragma once

#include "SupportDefs.h"

enum : uint32 {
	B_ANY_TYPE = 'ANYT',
	B_BOOL_TYPE = 'BOOL',
	B_CHAR_TYPE = 'CHAR',
	B_DOUBLE_TYPE = 'DBLE',
	B_FLOAT_TYPE = 'FLOT',
	B_INT8_TYPE = 'BYTE',
	B_INT16_TYPE = 'SHRT',
	B_INT32_TYPE = 'LONG',
	B_INT64_TYPE = 'LLNG',
	B_UINT8_TYPE = 'UBYT',
	B_UINT16_TYPE = 'USHT',
	B_UINT32_TYPE = 'ULNG',
	B_UINT64_TYPE = 'ULLG',
	B_MESSAGE_TYPE = 'MSGG',
	B_MESSENGER_TYPE = 'MSNG',
	B_MIME_TYPE = 'MIMS',
	B_POINTER_TYPE = 'PNTR',
	B_POINT_TYPE = 'BPNT',
	B_RECT_TYPE = 'RECT',
	B_RAW_TYPE = 'RAWT',
	B_REF_TYPE = 'RREF',
	B_RGB_COLOR_TYPE = 'RGBC',
	B_STRING_TYPE = 'CSTR',
	B_PROPERTY_INFO_TYPE = 'SCTD',
	B_SIZE_T_TYPE = 'SIZT',
	B_SSIZE_T_TYPE = 'SSZT',
	B_TIME_TYPE = 'TIME',
};
