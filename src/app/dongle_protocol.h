// Widgets of the Dongle and Meter tabs and of the realtime list, held by the window.
//
// For other subsystems: the tab fields are the only store of dongle and meter settings.
//  - Meter slot s (0..3, "Meter s+1") lives in `Kelvaro::meter_tabs[s]`:
//      key text ("KEY: ", 32 hex digits)  meter_tabs[s].key_field->getText()
//      IEK text                           meter_tabs[s].iek_field->getText()
//      M-Bus address (decimal text)       meter_tabs[s].address_field->getText()
//      options ("Options in HEX")         meter_tabs[s].options_field->getText()
//      address block texts                manufacturer_field, id_field, version_field, media_field
//    `Kelvaro::meterSlotAddress(s)` reads the address field as a number (leading digits,
//    none give 0, low 8 bits), as the reply dispatcher does to find a meter's key.
//  - The dongle: `Kelvaro::dongle_tab` (key_field is "Dongle AES key: ", options_field the
//    options text that decides encryption; see `Kelvaro::dongleEncryptionOn()`).
//  - Records loaded from elsewhere (the login store) go through `handleBus` and `handleMeter`,
//    which fill the tabs exactly as a reply does.
//  - Dongle commands: `sendDongleCommand(code, data, length, E, key offsets)` builds the
//    common payload, applies the encryption rule (E from the command table, 0 = always
//    plain), echoes, frames to 0xFB and writes with COMwrite. It does not touch pending_reply.
#pragma once

#include <fx.h>

#include "codec/address_block.h"
#include "codec/command_codes.h"
#include "codec/command_payload.h"

constexpr int OPTION_BITS = 8;
constexpr int REALTIME_ROWS = 10;

// The address row of a device: manufacturer, identification number, version, media.
struct AddressFields {
  FXTextField* manufacturer_field = nullptr;
  FXTextField* id_field = nullptr;
  FXTextField* version_field = nullptr;
  FXTextField* media_field = nullptr;
};

// Lays out the header labels and the row "label  manufacturer  id  ver  media" in `parent`.
void build_address_fields(AddressFields& fields, FXComposite* parent, const char* label, int media_columns);
AddressTexts read_address_fields(const AddressFields& fields);
void show_address_fields(AddressFields& fields, const AddressTexts& texts);

struct DongleTab : AddressFields {
  FXCheckButton* option_boxes[OPTION_BITS] = {};
  FXTextField* options_field = nullptr;  // "Options in HEX"
  FXTextField* key_field = nullptr;      // "Dongle AES key: "
  FXTextField* version_text_field = nullptr;  // "Detailed Version" result (GetDongleVer)
};

struct MeterTab : AddressFields {
  FXCheckButton* option_boxes[OPTION_BITS] = {};
  FXTextField* options_field = nullptr;  // "Options in HEX"
  FXListBox* preset_list = nullptr;      // "  Choose option by function:"
  FXTextField* install_state_field = nullptr;
  FXTextField* address_field = nullptr;  // "Meter MBUS address: "
  FXTextField* t1_field = nullptr;
  FXTextField* t2_field = nullptr;
  FXTextField* iek_field = nullptr;
  FXTextField* key_field = nullptr;
  FXTextField* board_text_field = nullptr;  // "OptionBoard Type, Ver, HW, HW no and S/N: "
  FXTextField* board_date_field = nullptr;  // "OptionBoard Date and time: "
};

struct RealtimeRow : AddressFields {
  FXTextField* time_field = nullptr;
  FXTextField* c_field = nullptr;
  FXTextField* rssi_field = nullptr;
  FXListBox* meter_list = nullptr;  // "Meter 1" .. "Meter 4"
};
