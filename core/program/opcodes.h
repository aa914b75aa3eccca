// Opcodes by name: the CommandTable slot that each statement compiles to, for the statements
// that code outside the keyword table names (the handlers' installation, the compiler's own
// rules). The keyword table (core/program/language_tables_data.cpp) gives these statements
// their opcodes through the same names, so a handler is installed at the slot its statement
// compiles to, and the execute loop and the accelerator know the statements they treat
// apart by the same names.
//
// Invariant: an opcode is stored in every compiled program and never moves.
#pragma once

#include <cstdint>

namespace qel {

// AddInstruction keeps only the low 8 bits of an opcode for a QEL32 program, so an opcode must
// stay below 256 although the type is 16 bits wide: 256 would be stored as 0 and taken for this
// one.
inline constexpr uint16_t kOpcodeCOMMENT = 0;  // *, ; and NOP
// A number left out between two entries, such as 1 or 2, is not thereby free: this list holds only
// the statements that code outside the keyword table names, and the table may use the others.
inline constexpr uint16_t kOpcodeCURSOR = 3;
inline constexpr uint16_t kOpcodeBELL = 4;
inline constexpr uint16_t kOpcodeCLR = 6;
inline constexpr uint16_t kOpcodeCLOSE = 8;
inline constexpr uint16_t kOpcodeRDA = 9;
inline constexpr uint16_t kOpcodeDEL = 12;
inline constexpr uint16_t kOpcodeWRTA = 13;
inline constexpr uint16_t kOpcodeASSIGN = 15;
inline constexpr uint16_t kOpcodeFILL = 17;
inline constexpr uint16_t kOpcodeARROW = 18;  // ->
inline constexpr uint16_t kOpcodeFIND = 19;
inline constexpr uint16_t kOpcodeSRCH = 20;
inline constexpr uint16_t kOpcodeGOSUB = 21;
// GOTOL is 102 above GOTO, while GOSUBL is 129 above GOSUB, so an L form cannot be computed from
// the plain one; code that means both has to name both.
inline constexpr uint16_t kOpcodeGOTO = 22;
inline constexpr uint16_t kOpcodeINIFLE = 24;
inline constexpr uint16_t kOpcodeUPDTA = 25;
inline constexpr uint16_t kOpcodeFINDV = 26;
inline constexpr uint16_t kOpcodeXFER = 29;
inline constexpr uint16_t kOpcodeON = 30;
// OPENV (64), ROPEN (131) and OPNO (175) have slots of their own far from this one, so a test for
// OPEN matches none of them.
inline constexpr uint16_t kOpcodeOPEN = 31;
inline constexpr uint16_t kOpcodeRET = 32;
inline constexpr uint16_t kOpcodeBRKRET = 39;
inline constexpr uint16_t kOpcodeINC = 41;
inline constexpr uint16_t kOpcodeMID = 42;
inline constexpr uint16_t kOpcodeCO = 43;
inline constexpr uint16_t kOpcodeREDEF = 44;
inline constexpr uint16_t kOpcodeCHAIN = 48;
inline constexpr uint16_t kOpcodeSAVE = 49;
inline constexpr uint16_t kOpcodeSORTA = 52;
inline constexpr uint16_t kOpcodeTRANSX = 54;
inline constexpr uint16_t kOpcodeTRAP = 55;
inline constexpr uint16_t kOpcodeULKALL = 56;
inline constexpr uint16_t kOpcodeIF = 59;
inline constexpr uint16_t kOpcodePOPS = 60;
inline constexpr uint16_t kOpcodeCLSO = 61;
inline constexpr uint16_t kOpcodePUTFLD = 62;
inline constexpr uint16_t kOpcodeSORT3 = 63;
inline constexpr uint16_t kOpcodeOPENV = 64;
inline constexpr uint16_t kOpcodeREMVA = 65;
// A range test from here to FOR, 66 to 72, would miss IF at 59, SCAN at 137 and CASE at 147, so
// structure statements have to be compared by name.
inline constexpr uint16_t kOpcodeELSE = 66;
inline constexpr uint16_t kOpcodeWHILE = 67;
inline constexpr uint16_t kOpcodeSELECT = 68;
inline constexpr uint16_t kOpcodeJUMP = 69;
inline constexpr uint16_t kOpcodeLOOPIF = 70;
inline constexpr uint16_t kOpcodeEXITIF = 71;
inline constexpr uint16_t kOpcodeFOR = 72;
inline constexpr uint16_t kOpcodeFUNC = 73;
inline constexpr uint16_t kOpcodeCMD = 74;
inline constexpr uint16_t kOpcodeCALLCMD = 75;  // a call of a user command: no keyword of its own
inline constexpr uint16_t kOpcodeRAP = 76;
inline constexpr uint16_t kOpcodeCHAINR = 77;
inline constexpr uint16_t kOpcodeEXPORT = 80;
inline constexpr uint16_t kOpcodeADD = 82;
inline constexpr uint16_t kOpcodeREPL = 85;
inline constexpr uint16_t kOpcodeEXEC = 86;
inline constexpr uint16_t kOpcodeQUIT = 87;
inline constexpr uint16_t kOpcodeOWNER = 89;
inline constexpr uint16_t kOpcodeDALL = 90;
inline constexpr uint16_t kOpcodeRCN = 92;
inline constexpr uint16_t kOpcodeREL = 93;
// DEC is 54 above INC, but AUTODEC is only 19 above AUTOINC, so neither distance can stand for the
// step from a counting-up opcode to its partner.
inline constexpr uint16_t kOpcodeDEC = 95;
inline constexpr uint16_t kOpcodePAINT = 96;
inline constexpr uint16_t kOpcodeDEALOC = 97;
inline constexpr uint16_t kOpcodeREAD = 98;
inline constexpr uint16_t kOpcodeWRITE = 99;
inline constexpr uint16_t kOpcodeINSERT = 100;
// Having no keyword to be called after, the slot carries its number in its name, and the two have
// to agree.
inline constexpr uint16_t kOpcodeNONE105 = 105;  // no keyword
inline constexpr uint16_t kOpcodeCLRPE = 107;
inline constexpr uint16_t kOpcodeUPAR = 108;
inline constexpr uint16_t kOpcodeALLOC = 109;
inline constexpr uint16_t kOpcodeCOLOR = 111;
inline constexpr uint16_t kOpcodeIMPORT = 112;
inline constexpr uint16_t kOpcodePARAM = 113;
// A slot apart from kOpcodeCOMMENT: a stored 114 and a stored 0 are different opcodes, and a test
// for one does not match the other.
inline constexpr uint16_t kOpcodeNOP = 114;
inline constexpr uint16_t kOpcodeXTRAP = 115;
inline constexpr uint16_t kOpcodeSETACT = 116;
inline constexpr uint16_t kOpcodeBKG = 117;
inline constexpr uint16_t kOpcodeFRG = 118;
inline constexpr uint16_t kOpcodeREV = 119;
inline constexpr uint16_t kOpcodeFILLMEM = 122;
inline constexpr uint16_t kOpcodeDELC = 123;
inline constexpr uint16_t kOpcodeGOTOL = 124;
inline constexpr uint16_t kOpcodeDELF = 125;
inline constexpr uint16_t kOpcodeRENF = 126;
inline constexpr uint16_t kOpcodeDATE = 127;
// From here on a value needs the eighth bit. Read through a signed 8-bit type, 128 would come out
// as -128, whereas the 0xFF mask in AddInstruction leaves it at 128.
inline constexpr uint16_t kOpcodeTIME = 128;
inline constexpr uint16_t kOpcodePUSHF = 129;
inline constexpr uint16_t kOpcodePOPF = 130;
inline constexpr uint16_t kOpcodeROPEN = 131;
inline constexpr uint16_t kOpcodeFILTER = 132;
inline constexpr uint16_t kOpcodeWRAP = 133;
inline constexpr uint16_t kOpcodeREWRAP = 134;
inline constexpr uint16_t kOpcodeUP = 135;
inline constexpr uint16_t kOpcodeSCAN = 137;
// It follows SCAN directly, but SCANEND, the third opcode of the loop, is at 185, so code that
// treats the whole loop apart has to name all three.
inline constexpr uint16_t kOpcodeSCANCONTINUE = 138;  // closes a SCAN loop: no keyword of its own
inline constexpr uint16_t kOpcodeTRIM = 139;
inline constexpr uint16_t kOpcodeIFDUP = 140;
inline constexpr uint16_t kOpcodeIFNA = 141;
inline constexpr uint16_t kOpcodePRTALL = 142;
inline constexpr uint16_t kOpcodeNOREDSP = 143;
inline constexpr uint16_t kOpcodeAUTOINC = 144;
inline constexpr uint16_t kOpcodePUSHT = 145;
inline constexpr uint16_t kOpcodePOPT = 146;
inline constexpr uint16_t kOpcodeCASE = 147;
inline constexpr uint16_t kOpcodePRTNUM = 148;
inline constexpr uint16_t kOpcodeGOSUBL = 150;
inline constexpr uint16_t kOpcodeGETLBL = 151;
inline constexpr uint16_t kOpcodeCDPATH = 152;
inline constexpr uint16_t kOpcodeSOUND = 153;
inline constexpr uint16_t kOpcodeTRACE = 154;
inline constexpr uint16_t kOpcodeLISTEXIT = 156;
inline constexpr uint16_t kOpcodePOKE = 157;
inline constexpr uint16_t kOpcodePEEK = 158;
inline constexpr uint16_t kOpcodeKBDUP = 159;
inline constexpr uint16_t kOpcodeNORSTRT = 160;
inline constexpr uint16_t kOpcodeNOVLDMSG = 161;
inline constexpr uint16_t kOpcodeAUTOENTER = 162;
inline constexpr uint16_t kOpcodeAUTODEC = 163;
inline constexpr uint16_t kOpcodeRUN = 166;
inline constexpr uint16_t kOpcodeSAVES3 = 169;
inline constexpr uint16_t kOpcodeREDSP3 = 170;
// The names ending in 3 share no offset and no range: SORT3 is 63, this one is 171 and FORCE3 is
// 179. WRAP itself is 133.
inline constexpr uint16_t kOpcodeWRAP3 = 171;
inline constexpr uint16_t kOpcodeSSPCF = 172;
inline constexpr uint16_t kOpcodeRDREC = 173;
inline constexpr uint16_t kOpcodeWTREC = 174;
inline constexpr uint16_t kOpcodeOPNO = 175;
inline constexpr uint16_t kOpcodeEQUMID = 176;
inline constexpr uint16_t kOpcodeEQUDAY = 177;
inline constexpr uint16_t kOpcodeEQUXMT = 178;
inline constexpr uint16_t kOpcodeFORCE3 = 179;
inline constexpr uint16_t kOpcodeMOUSE = 180;
inline constexpr uint16_t kOpcodePLAYWAV = 181;
inline constexpr uint16_t kOpcodeCOMM = 182;
inline constexpr uint16_t kOpcodeJUST = 183;
inline constexpr uint16_t kOpcodeSCANEND = 185;  // before a SCAN loop: no keyword of its own
inline constexpr uint16_t kOpcodeAUTONEW = 186;
// Distinct from JUMP at 69, so a stored program still shows which jumps close a structure; a test
// for JUMP alone does not find these.
inline constexpr uint16_t kOpcodeENDJUMP = 192;  // the jump that closes a structure
inline constexpr uint16_t kOpcodeBRACE = 193;
inline constexpr uint16_t kOpcodeCLIKSRCHLIMIT = 195;
inline constexpr uint16_t kOpcodeREFRESHFORM = 200;
inline constexpr uint16_t kOpcodeNEXT = 220;
// The highest value in this list: a table indexed by these opcodes needs at least 224 slots, and
// 255 is the last number that the 8-bit form can hold.
inline constexpr uint16_t kOpcodeSETCBACTIVE = 223;

}  // namespace qel
