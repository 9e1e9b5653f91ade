// The shared pieces every page is built from. WEB-COMPONENTS.md in the notes
// describes how a page uses them.

export { Icon, type IconProps, type IconSize, type IconTone } from "./Icon";
export { RelativeTime, type RelativeTimeProps } from "./RelativeTime";

// Controls and panels
export { ActionButton, REFRESH_ICON, useClickSpin, type ActionButtonProps, type ActionButtonVariant, type ControlTone } from "./controls/ActionButton";
export { RefreshButton } from "./controls/RefreshButton";
export { Badge, EmptyState, LoadingState, type BadgeProps, type BadgeTone, type EmptyStateProps, type LoadingStateProps } from "./controls/states";
export { DetailPane, DetailScroll, ListPaneBody, ListPaneSurface, PageFrame } from "./controls/panes";
export { FileListItem, LoadMoreRow, type FileListItemProps, type LoadMoreRowProps } from "./controls/FileListItem";
export { NoteComposer, type NoteComposerProps } from "./controls/NoteComposer";
export { ClipThumbnail, type ClipThumbnailProps } from "./controls/ClipThumbnail";
export { isComposingKey, type ComposingKeyEvent } from "./controls/ime";
export { SplitPane, type SplitPaneProps } from "./controls/SplitPane";
export { SegmentedChoice, type SegmentedChoiceProps } from "./controls/SegmentedChoice";
export { ListDetailPage, type ListDetailPageProps } from "./controls/ListDetailPage";
export { ErrorDetails, type ErrorDetailsProps } from "./feedback/ErrorDetails";
export { isLongMessage, splitDetails, ONE_LINE_CHARS } from "../stores/error-details";

// Document reader
export { MarkdownBody, type MarkdownBodyProps } from "./markdown/MarkdownBody";
export { whenIdle } from "./markdown/idle";
export { MarkdownView } from "./markdown/MarkdownView";
export { MarkedText, Snippet, type SnippetProps } from "./markdown/Snippet";
export { snippetText } from "./markdown/snippet";
export { localImageCache, LocalImageCache } from "./markdown/image-cache";
export { imageMimeType, resolveLocalImagePath } from "./markdown/image-path";
export { headingSlug } from "./markdown/heading-ids";
export { stripLeadingFrontMatter } from "./markdown/prepare";
export { PLAIN_TEXT_BYTES } from "./markdown/plain-text";

// Document toolbar, editor and actions
export { FileDetailToolbar, type FileDetailToolbarProps, type ToolbarAction } from "./document/FileDetailToolbar";
export { DocumentEditor, returnToEdit, type DocumentEditorProps } from "./document/DocumentEditor";
export { EditableDocument, type EditableDocumentProps } from "./document/EditableDocument";
export { OpenDocumentView, type OpenDocumentViewProps } from "./document/OpenDocumentView";
export { OutsideFileView, type OutsideFileViewProps } from "./document/OutsideFileView";
export { saveRepositoryEdit } from "./document/save-note";
export { findMovedFile } from "./document/moved-file";
export { useEditorState, type EditorState, type EditorStateOptions, type StartEditingOptions } from "./document/useEditorState";
export { useDocumentEditor, type DocumentEditorOptions } from "./document/useDocumentEditor";
export { useFollowFileOnDisk } from "./document/useFollowFileOnDisk";
export { FileMoreMenu, type FileMoreMenuProps } from "./document/FileMoreMenu";
export { PathTitle, type PathTitleProps } from "./document/PathTitle";
export { ExportPdfButton } from "./document/ExportPdfButton";
export { FavoriteToggle, type FavoriteToggleProps } from "./document/FavoriteToggle";
export { useCopyFeedback, type CopyFeedback } from "./document/useCopyFeedback";
export { askConfirm, askDiscardEdits, askKeptEdits, askQuitWithEdits, confirmAndRemove, tellKeptEditsStore } from "./document/questions";
export { PageForwardProvider, usePageForward } from "./document/page-forward";
export { saveUnlessChanged, type GuardedSaveResult } from "./document/save-document";

// List and detail behaviour
export { PaneHeader, PaneTabHeader, type PaneHeaderProps, type PaneTab, type PaneTabHeaderProps } from "./list/PaneHeader";
export { LoadMoreSentinel } from "./list/LoadMoreSentinel";
export { WindowedRows, type WindowedRowsProps } from "./list/WindowedRows";
export { PagedListBody, type PagedListBodyProps } from "./list/PagedListBody";
export { PagedFileRow, type PagedFileRowProps } from "./list/PagedFileRow";
export { usePagedFileList, type PagedFileList, type PagedFileListOptions } from "./list/usePagedFileList";
export { useListNavigation, useFileListNavigation, type ListNavigation } from "./list/useListNavigation";
export { useListKeyboardNavigation } from "./list/useListKeyboardNavigation";
export { useFilesChangedRefresh, useFolderDebouncer } from "./list/useFilesChangedRefresh";
export { useShellEvent } from "./list/useShellEvent";
export { useFavoritesChangedRefresh } from "./list/useFavoritesChangedRefresh";
export { useDocumentDetailState, type DocumentDetail, type DocumentDetailOptions } from "./list/useDocumentDetailState";
export { useFileListReader, type FileListReaderOptions } from "./list/useFileListReader";
export { usePendingOpenPath } from "./list/usePendingOpenPath";
export { DocumentListPage, ListDocumentView, useDocumentList, type DocumentListModel, type DocumentListOptions, type DocumentListPageProps, type ListDocumentViewProps } from "./list/DocumentListPage";
export { PAGE_SIZE } from "./list/paged-list";
export { fileNameOf, pathFromDataFolder } from "./list/file-name";

// File drop
export { DropZoneOverlay, type DropZoneOverlayProps } from "./drop/DropZoneOverlay";
export { fileSizeText, importedDocumentPath } from "./drop/drop-texts";

// Clipboard privacy notice
export { acceptClipboardPrivacy, ClipboardPrivacyDialog, clipboardPrivacyAccepted, CLIPBOARD_PRIVACY_KEY, type ClipboardPrivacyDialogProps } from "./privacy/ClipboardPrivacyDialog";
