#pragma once
// The programs' own command and resource identifiers; one list for both programs, for their
// resources and their code. The platform's standard identifiers are in platform/ui/AfxRes.h.

#include "platform/ui/AfxRes.h"

constexpr UINT IDD_ABOUTBOX = 100;
constexpr UINT IDR_MAINFRAME = 128;
constexpr UINT IDD_CORRUPTION = 130;          // noise program only
constexpr int IDC_LEVEL_SLIDER = 1000;        // noise program only
constexpr int IDC_LEVEL_EDIT = 1001;          // noise program only
constexpr UINT ID_SET_BACKGROUND = 32771;
constexpr UINT ID_FILE_LOAD = 32772;
constexpr UINT ID_SET_CORRUPTION = 32774;     // noise program only
constexpr UINT ID_SET_FILTER = 32776;         // filter program only
