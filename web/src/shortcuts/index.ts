export * from "./accelerators";
export * from "./ui-shortcuts";
export * from "./field-keys";
