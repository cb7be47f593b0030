TGD	100
1a	m_SaveTime	19	"2026/12/10 08:24:26"
1a	m_GameDataTitle	4	"seed"
1a	m_RestoreSequence	11	"SeqRukoMain"
1a	m_RestoreSubParam	0	""
15	m_GameDataOption	0
0b	m_IsSelecting	1
05	m_LastSelectNum	0
05	m_CancelSelectNum	0
1a	m_SelectHash	0	""
20	m_SelectMenuItemList		11	{
1a	m_Text	0	""
1a	m_Label	0	""
0b	m_Enable	1
0b	m_Visible	1
0b	m_BeforeSelected	0
0b	m_UseGosub	0
1a	m_Text	1	"a"
1a	m_Label	0	""
0b	m_Enable	1
0b	m_Visible	1
0b	m_BeforeSelected	0
0b	m_UseGosub	0
1a	m_Text	0	""
1a	m_Label	0	""
0b	m_Enable	1
0b	m_Visible	1
0b	m_BeforeSelected	0
0b	m_UseGosub	0
1a	m_Text	0	""
1a	m_Label	0	""
0b	m_Enable	1
0b	m_Visible	1
0b	m_BeforeSelected	0
0b	m_UseGosub	0
1a	m_Text	0	""
1a	m_Label	0	""
0b	m_Enable	1
0b	m_Visible	1
0b	m_BeforeSelected	0
0b	m_UseGosub	0
1a	m_Text	0	""
1a	m_Label	0	""
0b	m_Enable	1
0b	m_Visible	1
0b	m_BeforeSelected	0
0b	m_UseGosub	0
1a	m_Text	0	""
1a	m_Label	0	""
0b	m_Enable	1
0b	m_Visible	1
0b	m_BeforeSelected	0
0b	m_UseGosub	0
1a	m_Text	0	""
1a	m_Label	0	""
0b	m_Enable	1
0b	m_Visible	1
0b	m_BeforeSelected	0
0b	m_UseGosub	0
1a	m_Text	0	""
1a	m_Label	0	""
0b	m_Enable	1
0b	m_Visible	1
0b	m_BeforeSelected	0
0b	m_UseGosub	0
1a	m_Text	0	""
1a	m_Label	0	""
0b	m_Enable	1
0b	m_Visible	1
0b	m_BeforeSelected	0
0b	m_UseGosub	0
1a	m_Text	0	""
1a	m_Label	0	""
0b	m_Enable	1
0b	m_Visible	1
0b	m_BeforeSelected	0
0b	m_UseGosub	0
21	}
05	m_Hold_WaitClick	0
05	m_Hold_WaitTime	0
05	m_Hold_WaitTime_TimeLeft	0
05	m_Hold_EndOfMovie	0
05	m_Hold_EndOfLayerActionAll	0
05	m_Hold_EndOfLayerActionSeparate	0
1a	m_Hold_EndOfLayerActionSeparate_LayerName	0	""
05	m_Hold_EndOfBGM	0
05	m_Hold_EndOfBGV	0
05	m_Hold_EndOfSE	0
05	m_Hold_EndOfVoice	0
05	m_NameIdentifyMode	2
0b	m_IgnoreKinsoku	0
05	m_LastDialogResult	0
20	GxMessageLogElement		3	{
1a	m_Name	1	"n"
1a	m_Message	1	"m"
0b	m_IgnoreKinsoku	0
0b	m_DisenableAutoNewline	1
0b	m_ShowNameByText	1
1a	m_VoiceFileName	0	""
05	m_VoiceCharID	0
1a	m_VoiceFileName	0	""
05	m_VoiceCharID	0
1a	m_VoiceFileName	0	""
05	m_VoiceCharID	0
1a	m_VoiceFileName	0	""
05	m_VoiceCharID	0
1a	m_Name	1	"n"
1a	m_Message	1	"m"
0b	m_IgnoreKinsoku	0
0b	m_DisenableAutoNewline	1
0b	m_ShowNameByText	1
1a	m_VoiceFileName	0	""
05	m_VoiceCharID	0
1a	m_VoiceFileName	0	""
05	m_VoiceCharID	0
1a	m_VoiceFileName	0	""
05	m_VoiceCharID	0
1a	m_VoiceFileName	0	""
05	m_VoiceCharID	0
1a	m_Name	1	"n"
1a	m_Message	1	"m"
0b	m_IgnoreKinsoku	0
0b	m_DisenableAutoNewline	1
0b	m_ShowNameByText	1
1a	m_VoiceFileName	0	""
05	m_VoiceCharID	0
1a	m_VoiceFileName	0	""
05	m_VoiceCharID	0
1a	m_VoiceFileName	0	""
05	m_VoiceCharID	0
1a	m_VoiceFileName	0	""
05	m_VoiceCharID	0
21	}
0b	m_HideWindowByCommandFlag	0
05	m_VariablesSize	1
06	m_ValueType	254
05	m_Scope	9
1a	m_Name	5	"score"
05	m_VariablesSize	0
05	m_pScriptEntitySize	0
1a	m_Name	11	"MAIN_WORKER"
20	m_ExecStack		1	{
05	m_BlockType	1
05	m_Line	2
05	m_Pos	-1
1a	m_ScriptName	4	"MAIN"
05	m_VariablesSize	0
20	m_OpcodeList		0	{
21	}
05	m_OpcodePos	0
21	}
20	m_ValueStack		0	{
21	}
06	m_ValueType	254
1a	m_FileName	0	""
05	m_Loop	0
06	m_StartSeekPosTime	0
06	m_LoopPosTime	0
05	m_FadeInTime	0
05	m_CharID	0
1a	m_FileName	0	""
05	m_Loop	0
06	m_StartSeekPosTime	0
06	m_LoopPosTime	0
05	m_FadeInTime	0
05	m_CharID	0
1a	m_FileName	0	""
05	m_Loop	0
06	m_StartSeekPosTime	0
06	m_LoopPosTime	0
05	m_FadeInTime	0
05	m_CharID	0
1a	m_FileName	0	""
05	m_Loop	0
06	m_StartSeekPosTime	0
06	m_LoopPosTime	0
05	m_FadeInTime	0
05	m_CharID	0
1a	m_FileName	0	""
05	m_Loop	0
06	m_StartSeekPosTime	0
06	m_LoopPosTime	0
05	m_FadeInTime	0
05	m_CharID	0
1a	m_FileName	0	""
05	m_Loop	0
06	m_StartSeekPosTime	0
06	m_LoopPosTime	0
05	m_FadeInTime	0
05	m_CharID	0
1a	m_FileName	4	"vo/x"
05	m_Loop	0
06	m_StartSeekPosTime	0
06	m_LoopPosTime	0
05	m_FadeInTime	0
05	m_CharID	0
1a	m_FileName	0	""
05	m_Loop	0
06	m_StartSeekPosTime	0
06	m_LoopPosTime	0
05	m_FadeInTime	0
05	m_CharID	0
1a	m_FileName	0	""
05	m_Loop	0
06	m_StartSeekPosTime	0
06	m_LoopPosTime	0
05	m_FadeInTime	0
05	m_CharID	0
1a	m_FileName	0	""
05	m_Loop	0
06	m_StartSeekPosTime	0
06	m_LoopPosTime	0
05	m_FadeInTime	0
05	m_CharID	0
20	StandLayers		0	{
21	}
20	SelectButtons		10	{
21	}
