export * from "./accelerators";
export * from "./ui-shortcuts";
export * from "./platform";
export * from "./field-keys";
